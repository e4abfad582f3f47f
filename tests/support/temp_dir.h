// A fresh folder per test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarnwick::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Writes `content` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);
std::string read_file(const std::filesystem::path& path);
/// Writes an executable shell script (a stand-in tool for FFMPEG_PATH tests).
void write_script(const std::filesystem::path& path, std::string_view body);

}  // namespace tarnwick::testing
