// The camera clocks: their names, and their conversion to UTC checked against
// this machine's tz database (read through zdump, only here in the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "tarnwick/camera_clock.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

// Built through whole seconds, so a day at the edge of the range never passes
// through its midnight in nanoseconds.
LocalInstant local(int y, unsigned m, unsigned d, int h, int min, int s, std::int64_t ns = 0) {
  const local_seconds whole = local_days(year(y) / m / d) + hours(h) + minutes(min) + seconds(s);
  return time_point_cast<nanoseconds>(whole) + nanoseconds(ns);
}

UtcInstant utc(int y, unsigned m, unsigned d, int h, int min, int s, std::int64_t ns = 0) {
  const sys_seconds whole = sys_days(year(y) / m / d) + hours(h) + minutes(min) + seconds(s);
  return time_point_cast<nanoseconds>(whole) + nanoseconds(ns);
}

CameraClock clock_named(std::string_view text) {
  auto clock = CameraClock::parse(text);
  EXPECT_TRUE(clock) << text << ": " << clock.error().display();
  return clock ? *clock : CameraClock();
}

#ifndef _WIN32
// The reference is the tz database, which only the Linux build can read.

// "-04", "+0530", "-033000" and "03", "01:30", "01:30:15": zdump's forms.
minutes parse_zdump_offset(const std::string& text) {
  const int sign = text[0] == '-' ? -1 : 1;
  const std::string digits = text.substr(1);
  const int h = std::stoi(digits.substr(0, 2));
  const int m = digits.size() >= 4 ? std::stoi(digits.substr(2, 2)) : 0;
  return sign * minutes(h * 60 + m);
}

seconds parse_zdump_time(const std::string& text) {
  int h = 0, m = 0, s = 0;
  std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s);
  return hours(h) + minutes(m) + seconds(s);
}

// One zone of the tz database over a span of years: its offset before the
// span, and every switch in it as the UTC instant and the offset after it.
class ZoneReference {
 public:
  static ZoneReference load(const std::string& zone, int first_year, int last_year) {
    ZoneReference ref;
    const std::filesystem::path file = "/usr/share/zoneinfo/" + zone;
    // zdump quietly takes an unknown zone for UTC, so a missing file must fail here.
    if (!std::filesystem::exists(file)) {
      ADD_FAILURE() << file << " is missing: scripts/install-deps installs tzdata";
      return ref;
    }
    auto output = run_captured("zdump", {"-i", "-c", fmt::format("{},{}", first_year, last_year + 1), zone});
    if (!output || !output->status.success()) {
      ADD_FAILURE() << "zdump failed for " << zone << (output ? output->err : output.error().display());
      return ref;
    }
    std::istringstream lines(output->out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line.starts_with("TZ=")) continue;
      std::istringstream fields(line);
      std::string date, time, offset;
      fields >> date >> time >> offset;
      if (date == "-") {
        ref.initial_ = parse_zdump_offset(offset);
        ref.loaded_ = true;
        continue;
      }
      int y = 0;
      unsigned m = 0, d = 0;
      std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d);
      const minutes after = parse_zdump_offset(offset);
      // zdump writes each switch as the local time just after it.
      const sys_seconds at = sys_days(year(y) / m / d) + parse_zdump_time(time) - after;
      ref.switches_.push_back({at, after});
    }
    EXPECT_TRUE(ref.loaded_) << "no offset in zdump's answer for " << zone << ":\n" << output->out;
    return ref;
  }

  minutes offset_at(sys_seconds instant) const {
    minutes offset = initial_;
    for (const auto& [at, after] : switches_) {
      if (at <= instant) offset = after;
    }
    return offset;
  }

  // The UTC instant whose local time is `reading`. In the hour an autumn switch
  // repeats, the earlier of the two; in the hour a spring switch skips, the
  // reading is taken with the offset after the switch.
  sys_seconds to_utc(local_seconds reading) const {
    std::vector<minutes> offsets{initial_};
    for (const auto& entry : switches_) offsets.push_back(entry.second);
    std::optional<sys_seconds> earliest;
    for (const minutes offset : offsets) {
      const sys_seconds candidate(reading.time_since_epoch() - offset);
      if (offset_at(candidate) == offset && (!earliest || candidate < *earliest)) earliest = candidate;
    }
    if (earliest) return *earliest;
    const minutes lowest = *std::min_element(offsets.begin(), offsets.end());
    const minutes after_gap = offset_at(sys_seconds(reading.time_since_epoch() - lowest));
    return sys_seconds(reading.time_since_epoch() - after_gap);
  }

  /// Local dates on which the zone switched in `y`.
  std::vector<local_days> switch_days(int y) const {
    std::vector<local_days> days_found;
    for (const auto& [at, after] : switches_) {
      const local_days day = floor<days>(local_seconds((at + after).time_since_epoch()));
      if (year_month_day(day).year() == year(y)) days_found.push_back(day);
    }
    return days_found;
  }

 private:
  minutes initial_{0};
  bool loaded_ = false;
  std::vector<std::pair<sys_seconds, minutes>> switches_;
};

struct ZoneCase {
  const char* clock;
  const char* zone;
  std::size_t switches_per_year;
};

TEST(CameraClock, AgreesWithTheTzDatabaseThroughoutTwoYears) {
  const ZoneCase cases[] = {
      {"eastern", "America/New_York", 2},   {"central", "America/Chicago", 2},
      {"mountain", "America/Denver", 2},    {"pacific", "America/Los_Angeles", 2},
      {"alaska", "America/Anchorage", 2},   {"arizona", "America/Phoenix", 0},
      {"hawaii", "Pacific/Honolulu", 0},    {"utc", "Etc/UTC", 0},
      {"+09:00", "Asia/Tokyo", 0},
  };
  // 2026 starts and ends daylight time on 1 March and 1 November, both Sundays.
  for (const int y : {2024, 2026}) {
    for (const ZoneCase& c : cases) {
      const CameraClock clock = clock_named(c.clock);
      const ZoneReference zone = ZoneReference::load(c.zone, y, y);
      std::vector<local_days> days_to_sweep = zone.switch_days(y);
      ASSERT_EQ(days_to_sweep.size(), c.switches_per_year) << c.zone << " in " << y;
      // Midwinter and midsummer, and the year's first and last day.
      for (const auto day : {year(y) / January / 15, year(y) / July / 1, year(y) / January / 1,
                             year(y) / December / 31}) {
        days_to_sweep.push_back(local_days(day));
      }

      std::vector<local_seconds> readings;
      // Every half hour of the year...
      for (local_seconds t = local_days(year(y) / January / 1); t < local_days(year(y + 1) / January / 1);
           t += 30min) {
        readings.push_back(t);
      }
      // ...and every second of the night on the switch days and the chosen days.
      for (const local_days day : days_to_sweep) {
        for (seconds s{0}; s < 4h; ++s) readings.push_back(day + s);
      }

      std::size_t mismatches = 0;
      std::string first_mismatches;
      for (const local_seconds reading : readings) {
        const auto converted = clock.to_utc(LocalInstant(reading));
        const UtcInstant expected = zone.to_utc(reading);
        const auto expected_offset = duration_cast<minutes>(reading.time_since_epoch() - expected.time_since_epoch());
        const bool offset_ok = clock.utc_offset_at(LocalInstant(reading)) == expected_offset;
        if (converted && *converted == expected && offset_ok) continue;
        if (++mismatches <= 5) {
          const std::string shown = format_utc(UtcInstant(reading.time_since_epoch()));
          first_mismatches += fmt::format("\n  {} reading {}: expected {}, got {}", c.clock,
                                          shown.substr(0, shown.size() - 4), format_utc(expected),
                                          converted ? format_utc(*converted) : converted.error().display());
        }
      }
      EXPECT_EQ(mismatches, 0u) << c.zone << " in " << y << first_mismatches;
    }
  }
}

#endif  // _WIN32

TEST(CameraClock, SwitchDayReadingsFollowTheClockItself) {
  // Each US clock switches at 02:00 of its own time, so the same reading falls
  // an hour later in UTC for every zone further west.
  const std::tuple<const char*, LocalInstant, UtcInstant> cases[] = {
      {"pacific", local(2024, 3, 10, 1, 59, 59), utc(2024, 3, 10, 9, 59, 59)},
      {"pacific", local(2024, 3, 10, 2, 30, 0), utc(2024, 3, 10, 9, 30, 0)},  // skipped hour: daylight
      {"pacific", local(2024, 11, 3, 1, 30, 0), utc(2024, 11, 3, 8, 30, 0)},  // repeated hour: first time
      {"pacific", local(2024, 11, 3, 2, 0, 0), utc(2024, 11, 3, 10, 0, 0)},
      {"alaska", local(2026, 3, 8, 2, 0, 0), utc(2026, 3, 8, 10, 0, 0)},
      {"central", local(2026, 11, 1, 1, 59, 59, 500'000'000), utc(2026, 11, 1, 6, 59, 59, 500'000'000)},
      {"hawaii", local(2024, 12, 31, 20, 0, 0, 250'000'000), utc(2025, 1, 1, 6, 0, 0, 250'000'000)},
      {"utc", local(2024, 7, 1, 12, 0, 0, 1), utc(2024, 7, 1, 12, 0, 0, 1)},
      {"+09:00", local(2024, 1, 1, 3, 0, 0), utc(2023, 12, 31, 18, 0, 0)},
      {"-03:30", local(2024, 3, 10, 2, 30, 0), utc(2024, 3, 10, 6, 0, 0)},
      {"-03:30", local(2024, 12, 31, 21, 0, 0), utc(2025, 1, 1, 0, 30, 0)},
      {"+05:45", local(2024, 7, 1, 5, 0, 0), utc(2024, 6, 30, 23, 15, 0)},
  };
  for (const auto& [name, reading, expected] : cases) {
    const auto converted = clock_named(name).to_utc(reading);
    ASSERT_TRUE(converted) << name;
    EXPECT_EQ(*converted, expected) << name << " → " << format_utc(*converted);
  }
}

TEST(CameraClock, ParsesNamesAndFixedOffsets) {
  const std::pair<const char*, const char*> accepted[] = {
      {"eastern", "eastern"}, {"Central", "central"}, {"MOUNTAIN", "mountain"}, {"pacific", "pacific"},
      {"alaska", "alaska"},   {"arizona", "arizona"}, {"hawaii", "hawaii"},     {"UTC", "utc"},
      {"+09:00", "+09:00"},   {"-03:30", "-03:30"},   {"+14:00", "+14:00"},     {"-12:00", "-12:00"},
      {"-00:00", "+00:00"},   {"+00:59", "+00:59"},
  };
  for (const auto& [text, name] : accepted) EXPECT_EQ(clock_named(text).name(), name) << text;
  EXPECT_EQ(CameraClock(), clock_named("eastern"));
  EXPECT_FALSE(CameraClock().is_fixed_offset());
  EXPECT_TRUE(clock_named("-03:30").is_fixed_offset());

  for (const char* text : {"", "pst", "new_york", " eastern", "eastern ", "est", "utc+1"}) {
    auto clock = CameraClock::parse(text);
    ASSERT_FALSE(clock) << text;
    EXPECT_EQ(clock.error().display(),
              fmt::format("unknown camera clock '{}'; accepted: {}", text, kAcceptedCameraClocks));
  }
  for (const char* text : {"+9:00", "+09:0", "+0900", "+09:00:00", "-", "+14:01", "-12:01", "+24:00", "+09:60",
                           "+0a:00", "-+3:30"}) {
    auto clock = CameraClock::parse(text);
    ASSERT_FALSE(clock) << text;
    EXPECT_EQ(clock.error().display(), fmt::format("'{}' is not a fixed offset: write +HH:MM or -HH:MM, from "
                                                   "-12:00 to +14:00 (e.g. +09:00)",
                                                   text));
  }
}

TEST(CameraClock, AutoTakesTheFilesOwnCreationDateElseReadsEastern) {
  const CameraClock automatic = clock_named("Auto");
  EXPECT_EQ(automatic.name(), "auto");
  EXPECT_TRUE(automatic.is_auto());
  EXPECT_FALSE(CameraClock().is_auto());
  EXPECT_NE(automatic, CameraClock());  // the default stays eastern

  // A phone's creation_time holds the true UTC instant; its creation date states the same with the offset.
  const LocalInstant reading = local(2024, 6, 14, 23, 5, 0);
  const OffsetInstant date{utc(2024, 6, 14, 23, 5, 0), -4h};
  EXPECT_EQ(automatic.start_of(reading, date), utc(2024, 6, 14, 23, 5, 0));
  // Without a date the reading is taken as eastern, as by the default clock.
  EXPECT_EQ(automatic.start_of(reading, std::nullopt), utc(2024, 6, 15, 3, 5, 0));
  EXPECT_EQ(automatic.utc_offset_at(reading), -4h);
  // Every other clock keeps to creation_time, whatever the file states beside it.
  for (const char* name : {"eastern", "pacific", "utc", "+09:00"}) {
    EXPECT_EQ(*clock_named(name).start_of(reading, date), *clock_named(name).to_utc(reading)) << name;
  }
}

TEST(CameraClock, OffsetsAreWrittenWithSignHoursAndMinutes) {
  EXPECT_EQ(format_utc_offset(-7h), "UTC-07:00");
  EXPECT_EQ(format_utc_offset(0min), "UTC+00:00");
  EXPECT_EQ(format_utc_offset(-210min), "UTC-03:30");
  EXPECT_EQ(format_utc_offset(345min), "UTC+05:45");
}

TEST(CameraClock, AStartOutsideTheRepresentableRangeIsAnError) {
  // The last instant a UtcInstant holds is 2262-04-11 23:47:16.854775807 UTC,
  // the first 1677-09-21 00:12:43.145224192 UTC.
  const LocalInstant late = local(2262, 4, 11, 23, 0, 0);
  const LocalInstant early = local(1677, 9, 21, 6, 0, 0);
  for (const char* name : {"eastern", "pacific", "hawaii", "-03:30"}) {
    const auto converted = clock_named(name).to_utc(late);
    ASSERT_FALSE(converted) << name;
    EXPECT_EQ(converted.error().kind(), ErrorKind::DateTime);
    EXPECT_NE(converted.error().display().find("2262-04-11 23:00:00 on the " + std::string(name) + " camera clock"),
              std::string::npos)
        << converted.error().display();
  }
  EXPECT_EQ(eastern_to_utc(late).error().display(),
            "2262-04-11 23:00:00 on the eastern camera clock (UTC-04:00) is outside the supported range of "
            "instants (years 1678 to 2261)");
  EXPECT_EQ(clock_named("utc").to_utc(late), utc(2262, 4, 11, 23, 0, 0));
  EXPECT_EQ(clock_named("+09:00").to_utc(late), utc(2262, 4, 11, 14, 0, 0));

  EXPECT_FALSE(clock_named("+09:00").to_utc(early));
  EXPECT_EQ(clock_named("eastern").to_utc(early), utc(1677, 9, 21, 10, 0, 0));
}

}  // namespace
}  // namespace tarnwick
