#include "tarnwick/media/ffmpeg.h"

#include <algorithm>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool names_directory(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// The extension is the text after the last dot; a name whose only dot leads it has none.
std::string lower_extension(const fs::path& name) {
  std::string text = path_text(name.filename());
  auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(std::string_view(text).substr(dot + 1));
}

// Byte order of the UTF-8 names: upper case before lower case, 10 before 9.
void sort_by_name(std::vector<fs::path>& files) {
  std::ranges::sort(files, [](const fs::path& a, const fs::path& b) { return path_text(a) < path_text(b); });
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

Result<InputFiles> list_input_files(const fs::path& input) {
  if (names_directory(input)) {
    std::error_code error;
    fs::directory_iterator entries(input, error);
    if (error) return std::unexpected(Error::os("cannot list " + path_text(input), error));
    InputFiles found;
    std::vector<fs::path> mov_files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      const std::string extension = lower_extension(entries->path());
      if (extension != "mp4" && extension != "mov") continue;
      // A folder, pipe or device named x.mp4 is no video; a link to a file is.
      std::error_code not_a_file;
      if (!entries->is_regular_file(not_a_file)) continue;
      (extension == "mp4" ? found.files : mov_files).push_back(entries->path());
    }
    // A folder that holds both keeps to its mp4 files.
    if (found.files.empty() && !mov_files.empty()) {
      found.files = std::move(mov_files);
      found.took_mov_files = true;
    }
    if (found.files.empty()) {
      return std::unexpected(Error::text("Input directory contains no video files (no .mp4 or .mov files)"));
    }
    sort_by_name(found.files);
    return found;
  }
  std::error_code error;
  if (fs::is_regular_file(input, error)) return InputFiles{{input}, false};
  return std::unexpected(Error::text("Input path does not exist"));
}

Result<std::vector<fs::path>> collect_input_files(const fs::path& input) {
  auto listed = list_input_files(input);
  if (!listed) return std::unexpected(listed.error());
  return std::move(listed->files);
}

}  // namespace tarnwick
