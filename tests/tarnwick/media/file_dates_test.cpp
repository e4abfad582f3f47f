// Which of a file's dates gives its start, on the default and the auto clock.
#include "tarnwick/media/file_dates.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

// A wall-clock reading on 14 June 2024 that belongs to no zone yet. Eastern time is four hours
// behind UTC on that day, so local(19, 1) read on that clock equals utc(23, 1).
LocalInstant local(int h, int m) { return local_days(2024y / June / 14) + hours(h) + minutes(m); }
UtcInstant utc(int h, int m) { return sys_days(2024y / June / 14) + hours(h) + minutes(m); }

TEST(FileStart, TakesTheBestDateTheFileHas) {
  // Each source says a different instant, so the start shows which one won.
  const LocalInstant creation_time = local(19, 1);        // 23:01 UTC on the eastern clock
  const OffsetInstant creation_date{utc(23, 2), -4h};     // an instant
  const LocalInstant camera_date = local(19, 3);          // 23:03 UTC on the eastern clock
  const minutes camera_zone = 9h;                         // 10:03 UTC when trusted
  const UtcInstant modified_start = utc(23, 4);
  struct Case {
    const char* title;
    bool time, date, camera, zone, modified;
    const char* clock;
    DateSource source;
    UtcInstant start;
  };
  // On a named clock the order is creation time, creation date, camera date, modification time.
  // The auto clock puts the creation date first and trusts the camera's own zone, falling back to
  // eastern where a reading has none. The modification time is already an instant, so the pacific
  // clock leaves its 23:04 alone.
  const std::vector<Case> cases = {
      {"everything: the creation time", true, true, true, true, true, "eastern", DateSource::CreationTime, utc(23, 1)},
      {"auto: the creation date first", true, true, true, true, true, "auto", DateSource::CreationDate, utc(23, 2)},
      {"no creation time: the creation date", false, true, true, true, true, "eastern", DateSource::CreationDate,
       utc(23, 2)},
      {"auto without a creation date: the creation time as eastern", true, false, true, true, true, "auto",
       DateSource::CreationTime, utc(23, 1)},
      {"no tags: the camera date on the clock, its zone unused", false, false, true, true, true, "eastern",
       DateSource::CameraDate, utc(23, 3)},
      {"no tags, a named clock", false, false, true, true, true, "utc", DateSource::CameraDate, utc(19, 3)},
      {"no tags, auto: the camera's zone", false, false, true, true, true, "auto", DateSource::CameraDate,
       utc(10, 3)},
      {"no tags, auto, no zone: eastern", false, false, true, false, true, "auto", DateSource::CameraDate,
       utc(23, 3)},
      {"nothing but the modification time", false, false, false, false, true, "pacific",
       DateSource::ModificationTime, utc(23, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Starts empty for each row, so a date whose flag is false is truly absent and not left over
    // from the row before.
    FileDates dates;
    if (c.time) dates.creation_time = creation_time;
    if (c.date) dates.creation_date = creation_date;
    if (c.camera) dates.camera_date = camera_date;
    if (c.zone) dates.camera_date_offset = camera_zone;
    if (c.modified) dates.modified_start = modified_start;
    auto clock = CameraClock::parse(c.clock);
    ASSERT_TRUE(clock);
    auto start = file_start(dates, *clock);
    ASSERT_TRUE(start) << start.error().display();
    EXPECT_EQ(start->source, c.source);
    EXPECT_EQ(start->start, c.start);
    // A reading is kept exactly when the clock turned it into the start.
    EXPECT_EQ(start->reading.has_value(), start->start != utc(23, 2) && start->start != utc(23, 4) &&
                                              start->start != utc(10, 3));
  }
  // Without any date the result is an error and never a made-up start.
  auto none = file_start(FileDates{}, CameraClock());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "no creation time, creation date, camera date or modification time");
}

}  // namespace
}  // namespace tarnwick
