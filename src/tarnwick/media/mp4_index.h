// The video frames of an mp4 or mov file read from its index alone: the
// sample tables of the first video track (`stts`, `ctts`, `stsz`/`stz2`,
// `stss`, the edit list), or the fragment headers (`moof`/`trun`) of a
// fragmented file. No media data is read, so an hour of video costs a few
// megabytes of index instead of a pass over the whole file.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/media/mp4_boxes.h"
#include "tarnwick/media/video_frames.h"

namespace tarnwick {

/// The first video track's frames in decoding order, timed as ffprobe's packet
/// pts_time is. Nothing when `source` is not an mp4/mov file or its index
/// holds no video track. A damaged or truncated index is an error that names
/// the file: "index of NAME: ...".
Result<std::optional<std::vector<VideoFrame>>> read_mp4_index(ByteSource& source, std::string_view name);

}  // namespace tarnwick
