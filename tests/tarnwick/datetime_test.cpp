// RFC 3339 reading in both forms, and the display form of instants.
#include <gtest/gtest.h>

#include "tarnwick/datetime.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

// Builds the expected instant by adding durations to the day's midnight, so a value past its
// field's range carries over instead of failing: hour 24 would give 00:00 of the next day. The
// parsers, which must refuse such a text, are therefore compared only with instants built from
// valid fields.
UtcInstant at(int y, unsigned m, unsigned d, int h, int min, int s, std::int64_t ns = 0) {
  return UtcInstant(sys_days(year(y) / m / d) + hours(h) + minutes(min) + seconds(s) + nanoseconds(ns));
}

// One text goes through both parsers. The two flags say which of them must accept it, and the
// single expected instant holds for whichever does, so the forms may differ in what they accept
// but not in the value they read.
struct ParseCase {
  const char* text;
  bool strict_ok;
  bool lenient_ok;
  UtcInstant expected;
};

TEST(DateTime, ParsesBothForms) {
  const UtcInstant base = at(2024, 4, 7, 17, 5, 12, 345'000'000);
  // The offset is subtracted to reach UTC: 13:05:12 at -04:00 and 19:05:12 at +02:00 both give
  // 17:05:12, and 23:30 at -01:00 carries into 00:30 on 8 April. A tenth fraction digit is
  // accepted but adds nothing to the nanoseconds. Spaces before the zone and the word UTC are left
  // to the lenient form.
  const ParseCase cases[] = {
      {"2024-04-07T17:05:12.345Z", true, true, base},
      {"2024-04-07t17:05:12.345z", true, true, base},
      {"2024-04-07 17:05:12.345+00:00", true, true, base},
      {"2024-04-07T13:05:12.345-04:00", true, true, base},
      {"2024-04-07T19:05:12.345+02:00", true, true, base},
      {"2024-04-07T17:05:12.345 UTC", false, true, base},
      {"2024-04-07T17:05:12.345utc", false, true, base},
      {"2024-04-07T17:05:12.345   Z", false, true, base},
      {"2024-04-07T17:05:12.123456789Z", true, true, at(2024, 4, 7, 17, 5, 12, 123'456'789)},
      {"2024-04-07T17:05:12.1234567891Z", true, true, at(2024, 4, 7, 17, 5, 12, 123'456'789)},
      {"2024-04-07T17:05:12Z", true, true, at(2024, 4, 7, 17, 5, 12)},
      {"2024-04-07T23:30:00-01:00", true, true, at(2024, 4, 8, 0, 30, 0)},
  };
  for (const ParseCase& c : cases) {
    auto strict = parse_rfc3339_strict(c.text);
    auto lenient = parse_rfc3339_lenient(c.text);
    EXPECT_EQ(strict.has_value(), c.strict_ok) << c.text;
    ASSERT_EQ(lenient.has_value(), c.lenient_ok) << c.text;
    if (c.strict_ok) {
      EXPECT_EQ(*strict, c.expected) << c.text;
    }
    if (c.lenient_ok) {
      EXPECT_EQ(*lenient, c.expected) << c.text;
    }
  }
}

TEST(DateTime, RejectsMalformedAndOutOfRangeTextsWithAClearError) {
  // The texts for years 9999 and 1 are well formed and fail on range alone: a signed 64-bit count
  // of nanoseconds from 1970 reaches only from 1677 to 2262. The others break the shape or the
  // calendar, and the lenient form is no more forgiving about them.
  for (const char* text : {"2024-04-07T17:10:03", "2024-04-07T17:10:03.Z", "2024-04-07X17:10:03Z",
                           "2024-4-07T17:10:03Z", "2024-02-30T00:00:00Z", "2024-04-07T24:00:00Z",
                           "2024-04-07T17:60:00Z", "2024-04-07T17:10:03Z trailing", "2024-04-07T17:10:03+0200",
                           "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", "", "not a date"}) {
    auto strict = parse_rfc3339_strict(text);
    auto lenient = parse_rfc3339_lenient(text);
    // Must stop the test on failure, because the error is read below and exists only when parsing
    // failed.
    ASSERT_FALSE(strict) << text;
    EXPECT_FALSE(lenient) << text;
    EXPECT_EQ(strict.error().kind(), ErrorKind::DateTime);
    // The message has to quote the text it refuses. For the empty text the search succeeds at
    // position 0 whatever the message says.
    EXPECT_NE(strict.error().display().find(text), std::string::npos) << strict.error().display();
  }
}

TEST(DateTime, ReadsTheCreationDateAsPhonesWriteIt) {
  // The expected pair holds the instant in UTC and the offset as written. 04:35 on 15 June at
  // +0530 is 23:05 on 14 June, and 01:00 on 1 January at +0200 falls in the previous year.
  const std::pair<const char*, OffsetInstant> accepted[] = {
      {"2024-06-14T19:05:00-0400", {at(2024, 6, 14, 23, 5, 0), -4h}},
      {"2024-06-14T19:05:00-04:00", {at(2024, 6, 14, 23, 5, 0), -4h}},
      {"2024-06-15T04:35:00.25+0530", {at(2024, 6, 14, 23, 5, 0, 250'000'000), 5h + 30min}},
      {"2024-06-14T23:05:00Z", {at(2024, 6, 14, 23, 5, 0), 0min}},
      {"2024-01-01T01:00:00+0200", {at(2023, 12, 31, 23, 0, 0), 2h}},
  };
  for (const auto& [text, expected] : accepted) {
    auto parsed = parse_creation_date(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().display();
    EXPECT_EQ(*parsed, expected) << text;
  }
  // A date without an offset says nothing about the instant; half an offset is no offset.
  for (const char* text : {"2024-06-14T19:05:00", "2024-06-14T19:05:00-04", "2024-06-14T19:05:00-040",
                           "2024-06-14T19:05:00-04000", "2024-06-14T19:05:00-2400", "2024-06-14T19:05:00-0460",
                           "2024-06-14 19:05:00 -0400", "2024:06:14 19:05:00-0400", ""}) {
    // Offsets such as -2400 and -0460 have four digits but name hour 24 and minute 60, so the
    // digits are range-checked as well as counted.
    auto parsed = parse_creation_date(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().kind(), ErrorKind::DateTime) << text;
  }
  // The colon stays mandatory where creation_time is read.
  EXPECT_FALSE(parse_rfc3339_strict("2024-06-14T19:05:00-0400"));
}

TEST(DateTime, TheFirstAndLastAcceptedInstantsPrintBackToThemselves) {
  // On the first day nanosecond instants can hold, that day's midnight cannot be
  // held: printing must not go through it.
  const std::pair<const char*, const char*> cases[] = {
      {"1677-09-21T00:12:45Z", "1677-09-21 00:12:45 UTC"},
      {"1677-09-21T00:12:45.000000001Z", "1677-09-21 00:12:45.000000001 UTC"},
      {"1677-09-21T20:00:00.5-04:00", "1677-09-22 00:00:00.500 UTC"},
      {"2262-04-11T23:47:15.999999999Z", "2262-04-11 23:47:15.999999999 UTC"},
  };
  for (const auto& [text, shown] : cases) {
    auto parsed = parse_rfc3339_strict(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(format_utc(*parsed), shown);
    // The second way out, format_rfc3339, must produce text the strict form accepts and keep
    // nanoseconds: losing the last digit would break the rows ending in 000000001 and 999999999.
    auto again = parse_rfc3339_strict(format_rfc3339(*parsed));
    ASSERT_TRUE(again) << format_rfc3339(*parsed);
    EXPECT_EQ(*again, *parsed);
  }
  // The accepted range is narrower than what the count can hold, which is 1677-09-21
  // 00:12:43.145224192 to 2262-04-11 23:47:16.854775807. Both texts here would fit, yet they lie
  // just outside the first and last accepted seconds.
  EXPECT_FALSE(parse_rfc3339_strict("1677-09-21T00:12:44Z"));
  EXPECT_FALSE(parse_rfc3339_strict("2262-04-11T23:47:16Z"));
}

TEST(DateTime, DisplayShowsAFractionOnlyWhenThereIsOne) {
  // The fraction takes three, six or nine digits, whichever is the fewest that loses nothing:
  // 250'000 ns prints as .000250. The 1969 row is a negative count, 0.999 s before 1970, so its
  // second must be found by rounding down; cutting toward zero would land in 1970.
  const std::pair<UtcInstant, const char*> cases[] = {
      {at(2024, 4, 7, 21, 10, 3), "2024-04-07 21:10:03 UTC"},
      {at(2024, 4, 7, 21, 10, 3, 500'000'000), "2024-04-07 21:10:03.500 UTC"},
      {at(2024, 4, 7, 21, 10, 3, 250'000), "2024-04-07 21:10:03.000250 UTC"},
      {at(2024, 4, 7, 21, 10, 3, 7), "2024-04-07 21:10:03.000000007 UTC"},
      {at(1969, 12, 31, 23, 59, 59, 1'000'000), "1969-12-31 23:59:59.001 UTC"},
  };
  for (const auto& [instant, text] : cases) EXPECT_EQ(format_utc(instant), text);
}

}  // namespace
}  // namespace tarnwick
