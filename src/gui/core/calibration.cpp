// The base's steps and limits, and the effective offset the previews and "Clip!" use.
#include "gui/core/calibration.h"

#include <algorithm>
#include <cmath>

#include "gui/core/gui_app.h"

namespace tarnwick::gui {

namespace {
/// Dividing whole tenths by 10 gives the double nearest to 183.6; multiplying by 0.1 does not.
constexpr double kTenthsPerSecond = 1.0 / kCalibrationBaseStep;
}  // namespace

std::optional<double> to_calibration_base(double seconds) {
  if (std::isnan(seconds)) return std::nullopt;
  const double clamped = std::clamp(seconds, -kMaxCalibrationBase, kMaxCalibrationBase);
  // Whole tenths, so that 183.6 typed and 183.6 found give the same frame keys.
  return std::round(clamped * kTenthsPerSecond) / kTenthsPerSecond;
}

std::int32_t effective_offset_ms(double base, std::int32_t slider) {
  // ±21600 s plus ±12 s is far inside 32 bits of milliseconds.
  return static_cast<std::int32_t>(std::llround(base * 1000.0)) + slider * 1000;
}

std::int32_t GuiApp::effective_offset_ms(std::int32_t slider) const {
  return gui::effective_offset_ms(calibration_base, slider);
}

double GuiApp::effective_offset() const { return effective_offset_ms(calibration_offset) / 1000.0; }

void GuiApp::set_calibration_base(double seconds) {
  const std::optional<double> base = to_calibration_base(seconds);
  if (!base || *base == calibration_base) return;
  calibration_base = *base;
  // Frames of the old base stay cached: going back to it shows them at once.
  request_previews_around(calibration_offset);
}

}  // namespace tarnwick::gui
