#include "tarnwick/ffmpeg.h"

#include <algorithm>

#include "tarnwick/path_text.h"
#include "tarnwick/process.h"
#include "tarnwick/text.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool names_directory(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// The extension is the text after the last dot; a name whose only dot leads it has none.
bool has_mp4_extension(const fs::path& name) {
  std::string text = path_text(name.filename());
  auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return ascii_lower(std::string_view(text).substr(dot + 1)) == "mp4";
}

}  // namespace

fs::path ffmpeg_dir() {
  // A setting that is not valid UTF-8 counts as not set.
  if (auto value = environment_variable("FFMPEG_PATH"); value && is_valid_utf8(*value)) {
    fs::path configured = text_path(*value);
    if (names_directory(configured)) return configured;
    if (configured.has_parent_path()) return configured.parent_path();
    return configured;
  }
  // A bundled folder beside the program wins. Without one, the tools come from
  // PATH on Linux, where they are installed as system packages; a Windows
  // program always ships its own.
  if (auto executable = current_executable(); executable && executable->has_parent_path()) {
    fs::path bundled = executable->parent_path() / "ffmpeg";
#ifdef _WIN32
    return bundled;
#endif
    if (names_directory(bundled)) return bundled;
  }
  return fs::path();
}

fs::path find_ffmpeg() { return ffmpeg_dir() / executable_name("ffmpeg"); }

fs::path find_ffprobe() { return ffmpeg_dir() / executable_name("ffprobe"); }

Result<std::vector<fs::path>> collect_input_files(const fs::path& input) {
  if (names_directory(input)) {
    std::error_code error;
    fs::directory_iterator entries(input, error);
    if (error) return std::unexpected(Error::os("cannot list " + path_text(input), error));
    std::vector<fs::path> files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      // A folder, pipe or device named x.mp4 is no video; a link to a file is.
      std::error_code not_a_file;
      if (has_mp4_extension(entries->path()) && entries->is_regular_file(not_a_file)) {
        files.push_back(entries->path());
      }
    }
    if (files.empty()) return std::unexpected(Error::text("Input directory contains no video files"));
    // Byte order of the UTF-8 names: upper case before lower case, 10 before 9.
    std::ranges::sort(files, [](const fs::path& a, const fs::path& b) { return path_text(a) < path_text(b); });
    return files;
  }
  std::error_code error;
  if (fs::is_regular_file(input, error)) return std::vector<fs::path>{input};
  return std::unexpected(Error::text("Input path does not exist"));
}

}  // namespace tarnwick
