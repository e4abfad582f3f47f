// The motion strip's arithmetic, apart from the window: which stretch of the
// recording it shows and how the wheel and a drag change that, which pitch
// lies under the pointer, and what hovering it says.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "tarnwick/alignment/motion_columns.h"
#include "tarnwick/service/clip.h"

namespace tarnwick::gui {

/// The wheel zooms no closer than this many seconds across.
inline constexpr double kNarrowestStrip = 30.0;
/// How much one notch of the wheel zooms.
inline constexpr double kZoomPerNotch = 0.8;

/// The stretch of the recording the strip shows, in seconds on its timeline.
struct StripView {
  double from = 0.0;
  double to = 0.0;
  friend bool operator==(const StripView&, const StripView&) = default;
};

/// The whole recording, as a double click shows it again.
StripView whole_recording(double total);

/// The view `notches` of the wheel closer (positive) or further out
/// (negative), the time `at` staying under the pointer; never narrower than
/// kNarrowestStrip (or the recording) nor wider than the recording.
StripView zoom_strip(StripView view, double at, double notches, double total);

/// The view moved by `seconds`, kept inside the recording.
StripView pan_strip(StripView view, double seconds, double total);

/// The time at `x` pixels into a strip `width` pixels wide.
double strip_time(const StripView& view, double x, double width);
/// The x of time `t` in a strip `width` pixels wide.
double strip_x(const StripView& view, double t, double width);

/// The pitch whose band holds time `t`; of overlapping bands, the one that
/// began last, as it is drawn on top.
std::optional<std::size_t> band_at(std::span<const PitchBand> bands, double t);

/// What hovering a band says: inning, batter, pitch number, result, play id,
/// and where in the recording its clip lies.
std::string band_label(const ApiClip& pitch, std::size_t index, const PitchBand& band);

}  // namespace tarnwick::gui
