// The calibration offset as the window holds it: a base that can be anything a
// camera's clock gets wrong, and the whole-second slider counted from it.
#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick::gui {

/// "Base (s)" reaches six hours either way: a camera set to the wrong time zone.
inline constexpr double kMaxCalibrationBase = 21600.0;
/// The base moves in tenths of a second, as finely as the offset search answers.
inline constexpr double kCalibrationBaseStep = 0.1;

/// `seconds` as the base holds it: on its 0.1 s steps and within ±21600; none
/// for a value that is not a number.
std::optional<double> to_calibration_base(double seconds);

/// Base plus slider in whole milliseconds, the unit the frame keys hold.
std::int32_t effective_offset_ms(double base, std::int32_t slider);

}  // namespace tarnwick::gui
