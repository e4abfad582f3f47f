// The clip sheet's picture of a clip: one JPEG, 320 pixels wide, of the
// source's frame at the clip's middle, where the pitch is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/cutting/cut.h"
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

/// Writes a picture's JPEG bytes to `picture` as make_thumbnail does.
Result<void> write_thumbnail(const std::filesystem::path& picture, std::string_view jpeg);

/// The picture as a second input and output of the clip's cut (one input of
/// its own), so that it costs no process of its own: the very frame
/// make_thumbnail grabs, as PNG on standard output. None for a transport
/// stream, whose grab may take several runs. `frame_interval` (seconds, 0:
/// unknown) bounds how far past the seek the input is read.
std::optional<SideOutput> thumbnail_arguments(const ThumbnailRequest& request, double frame_interval);

/// The JPEG bytes of the PNG such a run wrote; an error for bytes that are no picture.
Result<std::string> thumbnail_jpeg(const ThumbnailRequest& request, std::string_view png);

}  // namespace tarnwick
