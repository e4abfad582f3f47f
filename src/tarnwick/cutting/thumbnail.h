// The clip sheet's picture of a clip: one JPEG, 320 pixels wide, of the
// source's frame at the clip's middle, where the pitch is.
#pragma once

#include <filesystem>
#include <string_view>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/error.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick {

/// The folder of the pictures, inside the output folder.
inline constexpr std::string_view kThumbnailFolder = "thumbs";

struct ThumbnailRequest {
  GrabSource source;              ///< the file that holds the clip's middle
  double seek = 0.0;              ///< seconds into it
  std::filesystem::path picture;  ///< where the picture goes
};

/// "thumbs/{clip's name}.jpg" for the clip at `clip` (relative to the output
/// folder): clip names are unique within a game, so one flat folder serves.
std::filesystem::path thumbnail_of(const std::filesystem::path& clip);

/// The picture of the clip `placed` in `recording`, into `picture`: the frame
/// at the middle of its stretch of the timeline, in whichever of its files
/// holds that moment.
ThumbnailRequest thumbnail_request(const Recording& recording, const ClipPlacement& placed,
                                   std::filesystem::path picture);

/// Has ffmpeg grab the picture, written under a temporary name and renamed
/// once whole; on failure nothing is left and the error says why.
Result<void> make_thumbnail(const ThumbnailRequest& request);

}  // namespace tarnwick
