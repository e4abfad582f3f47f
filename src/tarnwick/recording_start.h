// A recording start the user gives, for files whose own dates are missing or wrong.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/camera_clock.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"

namespace tarnwick {

struct GivenStart {
  /// The wall-clock reading as written.
  LocalInstant reading;
  /// The offset from UTC written after it ("Z", "-04:00"); none when the
  /// reading is on the camera clock.
  std::optional<std::chrono::minutes> offset;
  /// The text as the user wrote it, for messages and the window's field.
  std::string text;

  /// The instant: as written when it states an offset, else the reading on
  /// `clock` (the auto clock reads it as eastern).
  Result<UtcInstant> on(const CameraClock& clock) const;

  bool operator==(const GivenStart&) const = default;
};

/// "YYYY-MM-DD HH:MM:SS[.fff]", a T in place of the space allowed, optionally
/// ending in Z or ±HH:MM.
Result<GivenStart> parse_recording_start(std::string_view text);

}  // namespace tarnwick
