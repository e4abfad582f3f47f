// Reads the calibration offset's text; see calibration_offset.h.
#include "tarnwick/calibration_offset.h"

#include <charconv>
#include <cmath>

namespace tarnwick {

Result<CalibrationOffsetChoice> parse_calibration_offset(std::string_view text) {
  if (text == "auto") return CalibrationOffsetChoice{};
  const std::string_view number = text.starts_with('+') ? text.substr(1) : text;
  double seconds = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
  // "+-1" would read as -1 once the plus is gone.
  if (number.empty() || number.starts_with('-') != text.starts_with('-') || error != std::errc() ||
      end != number.data() + number.size()) {
    return std::unexpected(Error::number("invalid float literal"));
  }
  // A NaN or infinite offset would hand ffmpeg nonsense for every clip.
  if (!std::isfinite(seconds)) return std::unexpected(Error::number("must be a finite number of seconds"));
  return CalibrationOffsetChoice{seconds};
}

}  // namespace tarnwick
