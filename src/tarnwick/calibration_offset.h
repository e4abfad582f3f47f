// The calibration offset as users write it, on the command line and in the
// window's arguments: "auto", or a number of seconds.
#pragma once

#include <optional>
#include <string_view>

#include "tarnwick/error.h"

namespace tarnwick {

/// What the user asked for: seconds to add to every seek time, or none for
/// "auto" (find the offset from the video once the clips are known).
struct CalibrationOffsetChoice {
  std::optional<double> seconds;
};

/// Reads "auto" or a decimal number of seconds. A leading '+' is allowed (the
/// run prints offsets as "+1.500", and users copy them back), a sign after it
/// is not. An error (of kind Number) says "invalid float literal" for what is
/// no number and "must be a finite number of seconds" for NaN or infinity.
Result<CalibrationOffsetChoice> parse_calibration_offset(std::string_view text);

}  // namespace tarnwick
