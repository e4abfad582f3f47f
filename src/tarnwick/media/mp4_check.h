// Whether a file ffmpeg wrote is a whole mp4: ffmpeg can exit 0 after failing
// to write the trailer (a full disk), leaving a file with no index.
#pragma once

#include <filesystem>

namespace tarnwick {

/// True when the file's top-level boxes cover it exactly, end to end, and one
/// of them is `moov`. A box's 32-bit size counts its own header; size 1 means a
/// 64-bit size follows the type, size 0 means the box runs to the end of the file.
bool is_whole_mp4(const std::filesystem::path& file);

}  // namespace tarnwick
