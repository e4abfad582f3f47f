// One preview frame grabbed by ffmpeg: a single run for a file with an index,
// a few for a transport stream whose key frames lie far apart.
#pragma once

#include "tarnwick/error.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick {

/// The frame shown at `seek` seconds of the file, 320 pixels wide, as PNG
/// bytes; empty bytes past its last frame. Runs ffmpeg only: all it needs of
/// the file is in `source`. Safe to call from several threads at once.
/// `one_thread` decodes on one thread, for grabs made beside other work (the
/// clip sheet's pictures beside the cuts): a frame or two is no work to share.
Result<FrameBytes> extract_frame(const GrabSource& source, double seek, bool one_thread = false);

}  // namespace tarnwick
