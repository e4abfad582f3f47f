// The clip sheet's picture of a clip: one JPEG, 320 pixels wide, of the frame
// at the clip's middle, where the pitch is.
#pragma once

#include <filesystem>
#include <string>

#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

/// The folder of the pictures, inside the output folder.
inline constexpr std::string_view kThumbnailFolder = "thumbs";

struct ThumbnailRequest {
  std::filesystem::path clip;     ///< the saved clip
  double at = 0.0;                ///< seconds into the clip: its middle
  std::filesystem::path picture;  ///< where the picture goes
};

/// "thumbs/{clip's name}.jpg" for the clip at `clip` (relative to the output
/// folder): clip names are unique within a game, so one flat folder serves.
std::filesystem::path thumbnail_of(const std::filesystem::path& clip);

/// Runs ffmpeg for one picture, written under a temporary name and renamed
/// once whole; on failure nothing is left and the error says why.
Result<void> make_thumbnail(const ThumbnailRequest& request, const StopSignal* stop);

}  // namespace tarnwick
