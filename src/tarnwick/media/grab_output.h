// Reading what ffmpeg writes back to a preview grab: the PNG pictures on its
// standard output, and showinfo's line for each frame it passed on its log.
// Pure functions over the bytes, so the tests can feed them anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick {

/// Cuts the output of `-f image2pipe -vcodec png` into its pictures, by the
/// PNG chunks' own lengths up to each IEND. An error for bytes that are no
/// whole PNG.
Result<std::vector<FrameBytes>> split_png_stream(std::string_view bytes);

/// One frame as showinfo logged it.
struct ShownFrame {
  std::int64_t pts = 0;   ///< in the stream's ticks
  double pts_time = 0.0;  ///< in seconds
};

/// Every frame that showinfo logged, in its order; none when a frame's line
/// holds a time it cannot read.
std::optional<std::vector<ShownFrame>> parse_showinfo(std::string_view log);

}  // namespace tarnwick
