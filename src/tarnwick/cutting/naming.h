// Where each clip is written: output/inning_N/{k}_{batter}{pitch}_{result}_{play}.mp4
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tarnwick/service/clip.h"

namespace tarnwick {

/// A file name component may hold at most this many bytes on the file systems users have.
inline constexpr std::size_t kMaxFileNameBytes = 255;
/// A clip is written under a temporary name first: ".mp4" becomes ".partial.mp4".
inline constexpr std::size_t kPartialNameExtraBytes = 8;
/// Longest clip file name, so that its temporary form fits as well.
inline constexpr std::size_t kMaxClipNameBytes = kMaxFileNameBytes - kPartialNameExtraBytes;

std::filesystem::path clip_output_path(const std::filesystem::path& output, const ApiClip& clip,
                                       std::uint64_t k);
/// At most kMaxClipNameBytes: when the name would be longer, the batter, result
/// and play parts are cut short (each keeps its beginning, cuts fall between
/// characters); the clip number, the pitch part and ".mp4" always stay whole.
std::string clip_file_name(std::uint64_t k, const ApiClip& clip);

/// The temporary concat list of the clip at `position` in the list:
/// "concat_list_{position}_{play part}.txt", or "concat_list_{position}.txt"
/// when the play part would make the name too long for the file system.
std::string concat_list_name(std::size_t position, std::string_view play_id);

/// The play identifier with \ / : * ? " < > | and control characters replaced by "-".
std::string play_part(std::string_view play_id);
/// ASCII kept, listed accented Latin letters become plain lower-case letters, the rest dropped.
std::string fold_accents(std::string_view text);
/// Runs of characters other than ASCII letters and digits become one "-"; no "-" at either end.
std::string sanitize_part(std::string_view text);

}  // namespace tarnwick
