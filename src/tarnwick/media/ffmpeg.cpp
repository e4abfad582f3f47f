#include "tarnwick/media/ffmpeg.h"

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

}  // namespace tarnwick
