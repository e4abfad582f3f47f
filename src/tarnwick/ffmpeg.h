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
/// deep) in byte order of their names. Never empty on success.
Result<std::vector<std::filesystem::path>> collect_input_files(const std::filesystem::path& input);

}  // namespace tarnwick
