// The lock is an open file description lock (F_OFD_SETLK): like fcntl's
// classic locks the kernel drops it with the last descriptor, but it belongs
// to the open file rather than to the process, so a second lock taken inside
// one process is refused as well.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

std::string read_holder(int fd) {
  std::array<char, 512> buffer{};
  const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
  return std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

std::string lock_holder_text() {
  std::array<char, 256> host{};
  if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  return fmt::format("{} process {}", host.data(), ::getpid());
}

Result<FileLock> take_file_lock(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(Error::os(fmt::format("cannot open {}", path_text(file)), errno));
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    const int code = errno;
    if (code == EAGAIN || code == EACCES) {
      const std::string holder = read_holder(fd);
      ::close(fd);
      return std::unexpected(lock_held_error(file, holder));
    }
    ::close(fd);
    return std::unexpected(Error::os(fmt::format("cannot lock {}", path_text(file)), code));
  }
  const std::string text = lock_holder_text() + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(Error::os(fmt::format("cannot write {}", path_text(file)), code));
  }
  return FileLock(fd);
}

void FileLock::release() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

}  // namespace tarnwick
