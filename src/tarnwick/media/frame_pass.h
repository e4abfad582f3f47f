// Many preview frames of one file from one ffmpeg run: one seek, one decode
// over the stretch, and the frames that separate grabs at the same seeks pick.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick {

/// How ffmpeg counts a file's time: the first video stream's time base and the
/// file's start time.
struct StreamClock {
  std::int64_t tb_num = 1;
  std::int64_t tb_den = 1;
  std::int64_t start_us = 0;  ///< the container's start time in microseconds, 0 when it has none
};

/// The clock of `source`, as its probe read it. An error for a file without
/// a video stream's time base, and for a transport stream, whose frames
/// extract_frame grabs one by one from a decode that starts before the seek.
Result<StreamClock> stream_clock(const GrabSource& source);

/// The first tick of `clock` a grab seeking to `seek` seconds keeps: ffmpeg
/// reads the seek to whole milliseconds, adds the file's start time, and
/// rounds into the stream's ticks to the nearest, halves away from zero.
std::int64_t first_kept_tick(const StreamClock& clock, double seek);

/// The frames at every one of `seeks` (seconds inside the file) from one
/// ffmpeg run, in the order of `seeks`, each the very PNG extract_frame
/// returns for that seek: the first frame shown at or after it, 320 pixels
/// wide. A seek past the file's last frame gets the empty picture
/// extract_frame gets there. Decodes from the earliest seek to the frame of
/// the latest, so the seeks should lie close together. Refuses what
/// stream_clock refuses. Safe to call from several threads at once.
Result<std::vector<FrameBytes>> extract_frames(const GrabSource& source, std::span<const double> seeks);

}  // namespace tarnwick
