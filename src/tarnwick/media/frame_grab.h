// One preview frame grabbed by ffmpeg: a single run for a file with an index,
// a few for a transport stream whose key frames lie far apart.
#pragma once

#include "tarnwick/error.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick {

/// How a grab's picture comes back.
enum class GrabImage {
  Png,   ///< the previews'
  Jpeg,  ///< the clip sheet's: smaller, and decoded on one thread, since it is made beside the cuts
};

/// The frame shown at `seek` seconds of the file, 320 pixels wide, as PNG
/// (or JPEG) bytes; empty bytes past its last frame. Runs ffmpeg only: all it
/// needs of the file is in `source`. Safe to call from several threads at once.
Result<FrameBytes> extract_frame(const GrabSource& source, double seek, GrabImage image = GrabImage::Png);

}  // namespace tarnwick
