// What a strip of the recording's motion shows: the motion series boiled down
// to one value per pixel column, and every pitch's clip window at an offset.
// Shared by the window's strip and the command line's picture, so both show
// the same thing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tarnwick/datetime.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// The largest value of `series` (one value per `step` seconds from 0) that
/// each of `columns` equal columns over [from, to) seconds covers: a short
/// burst stays visible however far the strip is zoomed out. A column wholly
/// outside the series holds 0.
std::vector<double> column_maxima(std::span<const double> series, double step, double from, double to,
                                  std::size_t columns);

/// One pitch's clip window on the recording's timeline, in seconds.
struct PitchBand {
  double start = 0.0;
  double end = 0.0;
};

/// Every clip's window at calibration offset `offset`, in list order, placed
/// as the cut places it: from the first clip, then from the recording start.
std::vector<PitchBand> pitch_bands(std::span<const ApiClip> clips, UtcInstant recording_start, double offset);

}  // namespace tarnwick
