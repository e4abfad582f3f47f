// A lock that one process at a time holds on a file, released by the operating
// system when the holder ends however it ends, so a crash leaves nothing to
// clear away. The file names its holder for the one who finds it taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tarnwick/error.h"

namespace tarnwick {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return handle_ != kNone; }

 private:
  friend Result<FileLock> take_file_lock(const std::filesystem::path& file);
  static constexpr std::intptr_t kNone = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_ = kNone;
};

/// Creates the file if needed and takes its lock without waiting. Once taken,
/// the file says "{host} process {pid}". Taken by another process (or by
/// another lock of this one), the error quotes what the file says.
Result<FileLock> take_file_lock(const std::filesystem::path& file);

/// The error of a lock another holder has, quoting what its file says (for the platform files).
Error lock_held_error(const std::filesystem::path& file, std::string holder);

/// "{host} process {pid}" of this process.
std::string lock_holder_text();

}  // namespace tarnwick
