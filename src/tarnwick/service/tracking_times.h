// The dates and times a tracking unit's export writes: "2025-02-21" or
// "2/21/2025", "19:05:31.12" (or "7:05:31.12 PM"), and the UTC column that
// holds both, "2025-02-21T19:05:31.1234567Z".
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "tarnwick/datetime.h"

namespace tarnwick {

/// YYYY-MM-DD or M/D/YYYY; none for anything else or a day that does not exist.
std::optional<std::chrono::sys_days> read_tracking_date(std::string_view text);

/// The time of day: H:MM:SS with any fraction, or H:MM; then an optional AM
/// or PM. None for anything else.
std::optional<std::chrono::nanoseconds> read_tracking_time(std::string_view text);

/// A date, then T or a space, then a time, then optionally Z (or a +00:00
/// offset, which is applied).
std::optional<UtcInstant> read_tracking_date_time(std::string_view text);

}  // namespace tarnwick
