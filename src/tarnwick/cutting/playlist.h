// OUTPUT/pitches.m3u8: every clip in the output folder in pitch order, for a
// player to skip from pitch to pitch.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "tarnwick/cutting/extract.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

inline constexpr const char* kPlaylistName = "pitches.m3u8";

/// An extended M3U in UTF-8: "#EXTINF:{seconds},{title}" (pitch_title, one
/// line) and the clip's path relative to the folder, with forward slashes,
/// for each clip the run saved or kept, in list order.
std::string playlist_text(std::span<const ApiClip> clips, const ExtractSummary& summary);

/// Writes playlist_text to `output`/pitches.m3u8, whole or not at all.
Result<void> write_playlist(const std::filesystem::path& output, std::span<const ApiClip> clips,
                            const ExtractSummary& summary);

}  // namespace tarnwick
