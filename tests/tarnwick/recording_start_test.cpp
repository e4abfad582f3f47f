// The recording start a user writes: on the camera clock, or an instant.
#include "tarnwick/recording_start.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

// Feeds texts through parse_recording_start and, for those that parse, through on(), which places
// the reading on a camera clock and gives a UTC instant. A table covers accepted forms on the
// default clock, a second clock then shows when the choice matters, and a last loop checks the
// error for rejected forms.
TEST(RecordingStart, ReadsTheFormsUsersWrite) {
  const LocalInstant reading = local_days(2024y / June / 14) + 19h + 5min;
  struct Case {
    const char* text;
    LocalInstant reading;
    // Empty when the text names no offset; "Z" gives 0min instead, so the two stay distinguishable
    // and only the first depends on the clock.
    std::optional<minutes> offset;
    const char* eastern;  ///< the instant on the default clock
  };
  const std::vector<Case> cases = {
      {"2024-06-14 19:05:00", reading, std::nullopt, "2024-06-14 23:05:00 UTC"},
      {"2024-06-14T19:05:00", reading, std::nullopt, "2024-06-14 23:05:00 UTC"},
      {"2024-06-14 19:05:00.250", reading + 250ms, std::nullopt, "2024-06-14 23:05:00.250 UTC"},
      {"2024-06-14 19:05:00Z", reading, 0min, "2024-06-14 19:05:00 UTC"},
      {"2024-06-14T19:05:00-04:00", reading, -4h, "2024-06-14 23:05:00 UTC"},
      {"2024-06-14 19:05:00.5+09:00", reading + 500ms, 9h, "2024-06-14 10:05:00.500 UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto start = parse_recording_start(c.text);
    ASSERT_TRUE(start) << start.error().display();
    EXPECT_EQ(start->reading, c.reading);
    EXPECT_EQ(start->offset, c.offset);
    EXPECT_EQ(start->text, c.text);
    auto instant = start->on(CameraClock());
    ASSERT_TRUE(instant);
    EXPECT_EQ(format_utc(*instant), c.eastern);
  }
  // On another clock only the reading without an offset moves.
  auto pacific = CameraClock::parse("pacific");
  ASSERT_TRUE(pacific);
  // The Pacific clock is seven hours behind UTC in June, so 19:05 becomes 02:05 on the next day.
  EXPECT_EQ(format_utc(*parse_recording_start("2024-06-14 19:05:00")->on(*pacific)), "2024-06-15 02:05:00 UTC");
  EXPECT_EQ(format_utc(*parse_recording_start("2024-06-14 19:05:00Z")->on(*pacific)), "2024-06-14 19:05:00 UTC");

  // Seconds, two-digit months and full offsets such as +09:00 are required; a zone name is
  // refused.
  for (const char* bad : {"", "2024-06-14", "2024-06-14 19:05", "2024-6-14 19:05:00", "2024-06-14 25:05:00",
                          "2024-06-14 19:05:00 EST", "2024-06-14 19:05:00+4", "yesterday"}) {
    SCOPED_TRACE(bad);
    auto start = parse_recording_start(bad);
    ASSERT_FALSE(start);
    EXPECT_NE(start.error().display().find("is not a recording start"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnwick
