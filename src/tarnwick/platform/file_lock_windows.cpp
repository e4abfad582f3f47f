// The lock is LockFileEx's, on a byte range far past the holder's text: the
// range a lock covers cannot be read by others, and the text must stay readable.
#include <windows.h>

#include <array>

#include <fmt/format.h>

#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/wide_text.h"
#include "tarnwick/platform/windows_error.h"

namespace tarnwick {
namespace {

constexpr DWORD kLockedOffsetHigh = 1;  // bytes 4 GiB onwards

// Works on the refused caller's own handle, because the text lies outside the locked range. A
// failed read, as at the end of an empty file, gives an empty string, which lock_held_error words
// as "another run".
std::string read_holder(HANDLE file) {
  std::array<char, 512> buffer{};
  OVERLAPPED at{};
  DWORD n = 0;
  if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, &at)) n = 0;
  return std::string(buffer.data(), n);
}

}  // namespace

std::string lock_holder_text() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> host{};
  // Goes in as the capacity with the terminator and comes back as the length without it.
  DWORD size = static_cast<DWORD>(host.size());
  if (!::GetComputerNameW(host.data(), &size)) size = 0;
  return fmt::format("{} process {}", narrow_lossy(std::wstring_view(host.data(), size)), ::GetCurrentProcessId());
}

Result<FileLock> take_file_lock(const std::filesystem::path& file) {
  // Full sharing lets a second taker open the file and read the holder; only the lock excludes it.
  // OPEN_ALWAYS keeps the existing text, which may belong to a current holder.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(windows_error(fmt::format("cannot open {}", path_text(file))));
  OVERLAPPED range{};
  range.OffsetHigh = kLockedOffsetHigh;
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
    // Saved first, since the read and the close below may change the last error.
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
      const std::string holder = read_holder(handle);
      ::CloseHandle(handle);
      return std::unexpected(lock_held_error(file, holder));
    }
    ::CloseHandle(handle);
    return std::unexpected(windows_error(fmt::format("cannot lock {}", path_text(file)), code));
  }
  const std::string text = lock_holder_text() + "\n";
  DWORD written = 0;
  OVERLAPPED at{};
  // Reached only with the lock held. Cutting the file to zero first matters when the new text is
  // shorter: "pc process 7" written over "pc process 12345" would leave "345" on a second line.
  if (::SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !::SetEndOfFile(handle) ||
      !::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, &at) || written != text.size()) {
    auto error = windows_error(fmt::format("cannot write {}", path_text(file)));
    ::CloseHandle(handle);
    return std::unexpected(std::move(error));
  }
  return FileLock(reinterpret_cast<std::intptr_t>(handle));
}

// Closing the handle also gives up the lock; kNone then makes a repeated call do nothing.
void FileLock::release() {
  if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

}  // namespace tarnwick
