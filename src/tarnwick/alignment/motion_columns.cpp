#include "tarnwick/alignment/motion_columns.h"

#include <algorithm>
#include <cmath>

#include "tarnwick/alignment/timeline.h"

namespace tarnwick {

std::vector<double> column_maxima(std::span<const double> series, double step, double from, double to,
                                  std::size_t columns) {
  std::vector<double> maxima(columns, 0.0);
  if (series.empty() || columns == 0 || !(step > 0.0) || !(to > from)) return maxima;
  const double width = (to - from) / static_cast<double>(columns);
  const auto count = static_cast<double>(series.size());
  for (std::size_t c = 0; c < columns; ++c) {
    const double left = (from + width * static_cast<double>(c)) / step;
    const double right = (from + width * static_cast<double>(c + 1)) / step;
    if (right <= 0.0 || left >= count) continue;
    // Every bin the column touches, at least the one it lies in when it is
    // narrower than a bin; a column edge a rounding error past a bin's edge
    // does not reach into that bin.
    constexpr double kSlack = 1e-9;
    const double first_bin = std::max(0.0, std::floor(left + kSlack));
    const auto first = static_cast<std::size_t>(first_bin);
    if (first >= series.size()) continue;
    const auto last = static_cast<std::size_t>(std::min(count, std::max(std::ceil(right - kSlack), first_bin + 1.0)));
    double top = series[first];
    for (std::size_t i = first + 1; i < last; ++i) top = std::max(top, series[i]);
    maxima[c] = top;
  }
  return maxima;
}

std::vector<PitchBand> pitch_bands(std::span<const ApiClip> clips, UtcInstant recording_start, double offset) {
  std::vector<PitchBand> bands;
  const ClipWindows placed = clip_windows(clips, recording_start, offset);
  bands.reserve(placed.windows.size());
  for (const ClipWindow& window : placed.windows) {
    bands.push_back({window.position, window.position + std::max(0.0, window.duration)});
  }
  return bands;
}

}  // namespace tarnwick
