// Where ffmpeg and ffprobe are taken from.
#pragma once

#include <filesystem>

namespace tarnwick {

/// The folder that holds both tools: FFMPEG_PATH when set (a folder, or any
/// file inside it), else the folder "ffmpeg" beside the executable. When that
/// folder does not exist, the empty path: the tools are then found on PATH.
std::filesystem::path ffmpeg_dir();
std::filesystem::path find_ffmpeg();
std::filesystem::path find_ffprobe();

}  // namespace tarnwick
