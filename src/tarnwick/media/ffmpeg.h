// Where ffmpeg and ffprobe are taken from, and which files make up the source.
#pragma once

#include <filesystem>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick {

/// The folder that holds both tools: FFMPEG_PATH when set (a folder, or any
/// file inside it), else the folder "ffmpeg" beside the executable. When that
/// folder does not exist, the empty path: the tools are then found on PATH.
std::filesystem::path ffmpeg_dir();
std::filesystem::path find_ffmpeg();
std::filesystem::path find_ffprobe();

/// One file as given, or a folder's *.mp4 files (any letter case, one level
/// deep) in byte order of their names. A folder without any takes its *.mov
/// files the same way, as phones and many cameras write those. Never empty on
/// success.
Result<std::vector<std::filesystem::path>> collect_input_files(const std::filesystem::path& input);

/// The source files, and what the programs tell the user about how they were chosen.
struct InputFiles {
  std::vector<std::filesystem::path> files;
  /// A folder without .mp4 files, whose .mov files were taken instead.
  bool took_mov_files = false;
};

/// collect_input_files, saying also whether .mov files stood in for .mp4 files.
Result<InputFiles> list_input_files(const std::filesystem::path& input);

}  // namespace tarnwick
