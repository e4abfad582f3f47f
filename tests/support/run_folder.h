// What a run writes into its output folder beside the clips, for the tests
// that list the clips a run left.
#pragma once

#include <string_view>

#include "tarnwick/cutting/clip_sheet.h"
#include "tarnwick/cutting/playlist.h"
#include "tarnwick/cutting/thumbnail.h"

namespace tarnwick::testing {

/// Whether `relative` (a path under the output folder, '/' or '\\' between
/// its parts) is no clip: the run's lock and settings, the playlist, the clip
/// sheet (and its partial page) and its pictures.
inline bool beside_the_clips(std::string_view relative) {
  return relative.starts_with(".tarnwick") || relative == kPlaylistName || relative.starts_with(kClipSheetFile) ||
         relative.starts_with(kThumbnailFolder);
}

}  // namespace tarnwick::testing
