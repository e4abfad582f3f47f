#include "tarnwick/camera_clock.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "tarnwick/text.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

struct NamedClock {
  std::string_view name;
  int standard_hours;  // from UTC
  bool us_daylight_time;
};

constexpr NamedClock kNamedClocks[] = {
    {"eastern", -5, true}, {"central", -6, true},  {"mountain", -7, true}, {"pacific", -8, true},
    {"alaska", -9, true},  {"arizona", -7, false}, {"hawaii", -10, false}, {"utc", 0, false},
    {"auto", -5, true},  // without a creation date of the file's own, as eastern
};
static_assert(std::size(kNamedClocks) == kCameraClockNames.size());

// The offsets in use around the world run from -12:00 to +14:00; anything
// beyond is a typing slip, not a camera.
constexpr minutes kLowestOffset = -12h;
constexpr minutes kHighestOffset = 14h;

int two_digits(std::string_view text) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// Both switches fall on a Sunday at 02:00 of the clock itself.
local_seconds switch_moment(year y, month m, unsigned sunday_index) {
  return local_days(year_month_weekday(y / m / Sunday[sunday_index])) + hours(2);
}

std::string format_reading(LocalInstant reading) {
  // Through whole seconds: the first day's midnight in nanoseconds lies before
  // the first instant a reading can hold.
  const local_seconds whole = floor<seconds>(reading);
  const auto day = floor<days>(whole);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(whole - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

}  // namespace

Result<CameraClock> CameraClock::parse(std::string_view text) {
  if (text.starts_with('+') || text.starts_with('-')) {
    const int hours_part = text.size() == 6 && text[3] == ':' ? two_digits(text.substr(1, 2)) : -1;
    const int minutes_part = hours_part < 0 ? -1 : two_digits(text.substr(4, 2));
    const minutes offset = (text[0] == '-' ? -1 : 1) * minutes(hours_part * 60 + minutes_part);
    if (minutes_part < 0 || minutes_part > 59 || offset < kLowestOffset || offset > kHighestOffset) {
      return std::unexpected(Error::text(fmt::format(
          "'{}' is not a fixed offset: write +HH:MM or -HH:MM, from -12:00 to +14:00 (e.g. +09:00)", text)));
    }
    // "-00:00" is the same clock as "+00:00"; one name for it keeps clocks comparable.
    return CameraClock(format_utc_offset(offset).substr(3), offset, false);
  }
  const std::string lower = ascii_lower(text);
  for (const NamedClock& clock : kNamedClocks) {
    if (lower == clock.name) return CameraClock(std::string(clock.name), hours(clock.standard_hours), clock.us_daylight_time);
  }
  return std::unexpected(
      Error::text(fmt::format("unknown camera clock '{}'; accepted: {}", text, kAcceptedCameraClocks)));
}

minutes CameraClock::utc_offset_at(LocalInstant reading) const {
  if (!us_daylight_time_) return standard_offset_;
  // Whole seconds only: a fraction never moves a reading across a switch.
  const local_seconds whole = floor<seconds>(reading);
  const year y = year_month_day(floor<days>(whole)).year();
  const bool daylight = whole >= switch_moment(y, March, 2) && whole < switch_moment(y, November, 1);
  return daylight ? standard_offset_ + 1h : standard_offset_;
}

Result<UtcInstant> CameraClock::to_utc(LocalInstant reading) const {
  const minutes offset = utc_offset_at(reading);
  // Readings come from the RFC 3339 reader, which already keeps to the nanosecond
  // range; shifting by the offset can still leave it at either end.
  const std::int64_t shift = duration_cast<nanoseconds>(offset).count();
  const std::int64_t count = reading.time_since_epoch().count();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if ((shift > 0 && count < kMin + shift) || (shift < 0 && count > kMax + shift)) {
    return std::unexpected(Error::datetime(
        fmt::format("{} on the {} camera clock ({}) is outside the supported range of instants "
                    "(years 1678 to 2261)",
                    format_reading(reading), name_, format_utc_offset(offset))));
  }
  return UtcInstant(nanoseconds(count - shift));
}

Result<UtcInstant> CameraClock::start_of(LocalInstant reading,
                                         const std::optional<OffsetInstant>& creation_date) const {
  if (is_auto() && creation_date) return creation_date->instant;
  return to_utc(reading);
}

Result<UtcInstant> eastern_to_utc(LocalInstant reading) { return CameraClock().to_utc(reading); }

std::string format_utc_offset(minutes offset) {
  const char sign = offset < 0min ? '-' : '+';
  const auto magnitude = offset < 0min ? -offset.count() : offset.count();
  return fmt::format("UTC{}{:02}:{:02}", sign, magnitude / 60, magnitude % 60);
}

}  // namespace tarnwick
