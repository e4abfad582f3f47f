// Where each clip is written: output/inning_N/{k}_{batter}{pitch}_{result}_{play}.mp4
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tarnwick/clip.h"

namespace tarnwick {

std::filesystem::path clip_output_path(const std::filesystem::path& output, const ApiClip& clip,
                                       std::uint64_t k);
std::string clip_file_name(std::uint64_t k, const ApiClip& clip);

/// The play identifier with \ / : * ? " < > | and control characters replaced by "-".
std::string play_part(std::string_view play_id);
/// ASCII kept, listed accented Latin letters become plain lower-case letters, the rest dropped.
std::string fold_accents(std::string_view text);
/// Runs of characters other than ASCII letters and digits become one "-"; no "-" at either end.
std::string sanitize_part(std::string_view text);

}  // namespace tarnwick
