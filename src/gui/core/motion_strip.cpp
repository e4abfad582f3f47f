/*
 * Converts between pixels and recording seconds on the strip, and keeps the visible stretch inside
 * the recording. Zooming picks a new stretch and passes it through panning, which does the edge
 * clamping for both. Nothing here holds state: a changed view is returned, not stored.
 */
#include "gui/core/motion_strip.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"

namespace tarnwick::gui {

StripView whole_recording(double total) { return {0.0, std::max(0.0, total)}; }

StripView zoom_strip(StripView view, double at, double notches, double total) {
  if (!(total > 0.0)) return whole_recording(total);
  const double width = view.to - view.from;
  // Capped at the total, since std::clamp is undefined when its lower bound exceeds the upper.
  const double narrowest = std::min(kNarrowestStrip, total);
  const double wanted = std::clamp(width * std::pow(kZoomPerNotch, notches), narrowest, total);
  // The time under the pointer keeps its share of the strip.
  const double share = width > 0.0 ? std::clamp((at - view.from) / width, 0.0, 1.0) : 0.5;
  // With view 0 to 100, pointer at 25 and a wanted width of 50, the share is 0.25 and the new view
  // starts at 12.5.
  const double from = at - share * wanted;
  return pan_strip({from, from + wanted}, 0.0, total);
}

StripView pan_strip(StripView view, double seconds, double total) {
  const double width = std::min(view.to - view.from, std::max(0.0, total));
  // Stops at either end without shrinking the view: 80 to 100 moved by 15 in a total of 100 stays
  // put.
  const double from = std::clamp(view.from + seconds, 0.0, std::max(0.0, total - width));
  return {from, from + width};
}

double strip_time(const StripView& view, double x, double width) {
  return width > 0.0 ? view.from + x / width * (view.to - view.from) : view.from;
}

// Inverse of strip_time; an empty view maps to 0 instead of dividing by zero.
double strip_x(const StripView& view, double t, double width) {
  const double span = view.to - view.from;
  return span > 0.0 ? (t - view.from) / span * width : 0.0;
}

std::optional<std::size_t> band_at(std::span<const PitchBand> bands, double t) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // Ends are exclusive. Where bands overlap, the latest start wins, and the higher index on
    // equal starts.
    if (t >= bands[i].start && t < bands[i].end && (!found || bands[i].start >= bands[*found].start)) found = i;
  }
  return found;
}

std::string band_label(const ApiClip& pitch, std::size_t index, const PitchBand& band) {
  return fmt::format("Pitch {}: inning {}, {}, pitch {}, {}\nplay id {}\n{}s to {}s in the recording", index + 1,
                     pitch.inning, pitch.batter_name,
                     pitch.pitch_number ? fmt::format("{}", *pitch.pitch_number) : std::string("-"),
                     pitch.pitch_result.value_or("-"), pitch.play_id, format_seconds(band.start),
                     format_seconds(band.end));
}

}  // namespace tarnwick::gui
