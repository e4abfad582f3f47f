#include "tarnwick/platform/file_lock.h"

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace tarnwick {

Error lock_held_error(const std::filesystem::path& file, std::string holder) {
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
  // Whoever can write the folder wrote the file: its text must not move a terminal's cursor.
  return Error::text(
      fmt::format("{} is held by {}", path_text(file), holder.empty() ? "another run" : escape_controls(holder)));
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

}  // namespace tarnwick
