// RFC 3339 reading and the display form of instants. UTC instants carry nanoseconds.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tarnwick/error.h"

namespace tarnwick {

using UtcInstant = std::chrono::sys_time<std::chrono::nanoseconds>;
/// A wall-clock reading without a zone.
using LocalInstant = std::chrono::local_time<std::chrono::nanoseconds>;

/// Strict form: YYYY-MM-DD, then T, t or a space, hh:mm:ss[.fraction], then Z
/// (or z) or ±hh:mm; nothing may follow.
Result<UtcInstant> parse_rfc3339_strict(std::string_view text);

/// Lenient form: as strict, but spaces may follow the seconds and the offset
/// may also be the letters UTC in any case.
Result<UtcInstant> parse_rfc3339_lenient(std::string_view text);

/// An instant together with the offset from UTC of the clock that wrote it down.
struct OffsetInstant {
  UtcInstant instant;
  std::chrono::minutes offset{0};
  bool operator==(const OffsetInstant&) const = default;
};

/// The form phones and cameras write into com.apple.quicktime.creationdate:
/// the strict form, whose offset may also lack its colon,
/// "2024-06-14T19:05:00-0400".
Result<OffsetInstant> parse_creation_date(std::string_view text);

/// "2024-04-07 21:10:03 UTC", with .mmm, .uuuuuu or .nnnnnnnnn only when the
/// instant has a fraction of a second.
std::string format_utc(UtcInstant instant);

/// Reads the instant in the other direction for tests and tools: RFC 3339 with Z
/// and all nine fraction digits, "2024-04-07T21:10:03.000000000Z".
std::string format_rfc3339(UtcInstant instant);

}  // namespace tarnwick
