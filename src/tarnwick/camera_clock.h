// How the camera's clock was set, and turning its readings into UTC. The rules
// are written out here rather than read from a time-zone database: the Windows
// build has none, and the US rule is all a camera's clock needs.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/datetime.h"
#include "tarnwick/error.h"

namespace tarnwick {

/// The named clocks, in the order users are shown them. "auto" takes the
/// offset a file states beside its own creation date, and reads it as eastern
/// when the file states none.
inline constexpr std::array<std::string_view, 9> kCameraClockNames = {
    "eastern", "central", "mountain", "pacific", "alaska", "arizona", "hawaii", "utc", "auto"};

/// What a user may write for a clock, for messages.
inline constexpr std::string_view kAcceptedCameraClocks =
    "eastern, central, mountain, pacific, alaska, arizona, hawaii, utc, auto, or a fixed offset "
    "from UTC written +HH:MM or -HH:MM (from -12:00 to +14:00, e.g. +09:00)";

class CameraClock {
 public:
  /// US Eastern time with daylight time, the clock a camera is assumed to keep.
  CameraClock() = default;

  /// A name from kCameraClockNames (any letter case) or a fixed offset "+HH:MM"/"-HH:MM".
  static Result<CameraClock> parse(std::string_view text);

  /// How users write this clock: "pacific", "+09:00".
  const std::string& name() const { return name_; }
  bool is_fixed_offset() const { return name_.starts_with('+') || name_.starts_with('-'); }
  /// The clock that trusts a file's own creation date (see start_of).
  bool is_auto() const { return name_ == "auto"; }

  /// The clock's time minus UTC at `reading`. The US zones keep daylight time
  /// from the second Sunday of March 02:00 to the first Sunday of November
  /// 02:00 of their own clock, so the hour skipped in spring and the hour
  /// repeated in autumn both count as daylight time.
  std::chrono::minutes utc_offset_at(LocalInstant reading) const;

  /// The UTC instant of `reading`; an error when that instant lies outside
  /// what UtcInstant can hold (the years 1678 to 2261).
  Result<UtcInstant> to_utc(LocalInstant reading) const;

  /// When a file began: for the auto clock its creation date, when it has one
  /// (phones write the true instant there, with their offset); otherwise its
  /// creation time `reading` on this clock (auto reads it as eastern).
  Result<UtcInstant> start_of(LocalInstant reading, const std::optional<OffsetInstant>& creation_date) const;

  bool operator==(const CameraClock&) const = default;

 private:
  CameraClock(std::string name, std::chrono::minutes standard_offset, bool us_daylight_time)
      : name_(std::move(name)), standard_offset_(standard_offset), us_daylight_time_(us_daylight_time) {}

  std::string name_ = "eastern";
  std::chrono::minutes standard_offset_{-5 * 60};
  bool us_daylight_time_ = true;
};

/// A US Eastern wall-clock reading to UTC: +4 h in daylight time, +5 h otherwise.
Result<UtcInstant> eastern_to_utc(LocalInstant reading);

/// "UTC-07:00", "UTC+00:00", "UTC+05:30".
std::string format_utc_offset(std::chrono::minutes offset);

}  // namespace tarnwick
