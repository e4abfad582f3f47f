// Which pitches count as inside the recording, and the words for a list that
// misses it.
#include "tarnwick/alignment/coverage.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/hand_recording.h"
#include "support/pitches.h"

namespace tarnwick {
namespace {

using testing::make_pitch;

struct Window {
  const char* name;
  double start, end;  ///< seconds after the recording start, before any offset
  double offset, reach;
  bool inside;
};

TEST(PitchCoverage, APitchCountsWhenItsWindowMeetsTheRecording) {
  // Ten seconds in two files: one pitch at a time, so each case stands alone.
  const Recording recording = testing::hand_recording({"a.mp4", "b.mp4"}, {4.0, 6.0}, testing::kRecordingStart);
  const Window table[] = {
      {"well inside", 2.0, 3.0, 0.0, 0.0, true},
      // Partly inside: the list and the recording meet, the clip is a skip of its own.
      {"starts before", -1.0, 0.5, 0.0, 0.0, true},
      {"runs past the end", 9.5, 11.0, 0.0, 0.0, true},
      {"ends as it starts", -1.0, 0.0, 0.0, 0.0, false},
      {"starts as it ends", 10.0, 11.0, 0.0, 0.0, false},
      {"no length, inside", 9.9, 9.9, 0.0, 0.0, true},
      {"no length, at the end", 10.0, 10.0, 0.0, 0.0, false},
      {"moved in by the offset", 20.0, 21.0, -15.0, 0.0, true},
      {"moved out by the offset", 2.0, 3.0, 15.0, 0.0, false},
      {"within reach", 5.0 * 3600.0, 5.0 * 3600.0 + 1.0, 0.0, 6.0 * 3600.0, true},
      {"out of reach", -7.0 * 3600.0, -7.0 * 3600.0 + 1.0, 0.0, 6.0 * 3600.0, false},
  };
  for (const Window& w : table) {
    const std::vector<ApiClip> clips = {make_pitch("p", 1, "Ann Lee", 1, "Ball", w.start, w.end)};
    const Coverage coverage = pitch_coverage(recording, clips, w.offset, w.reach);
    EXPECT_EQ(coverage.inside, w.inside ? 1u : 0u) << w.name;
    EXPECT_EQ(coverage.total, 1u);
    EXPECT_EQ(no_pitch_inside(coverage).has_value(), !w.inside) << w.name;
  }
}

TEST(PitchCoverage, TheWordsGiveBothSpansTheOffsetAndThePitchSource) {
  const Recording recording = testing::hand_recording({"a.mp4"}, {10.0}, testing::kRecordingStart);
  // The first pitch listed is not the earliest: the span runs from the earliest start to the latest end.
  const std::vector<ApiClip> clips = {make_pitch("b", 1, "Ann Lee", 1, "Ball", 40.0, 41.5),
                                      make_pitch("a", 1, "Ann Lee", 2, "Ball", 30.0, 31.0),
                                      make_pitch("c", 1, "Ann Lee", 3, "Ball", 2.0, 3.0)};
  const Coverage one = pitch_coverage(recording, clips, 0.0);
  EXPECT_EQ(one.inside, 1u);
  EXPECT_EQ(few_pitches_inside(one), "Warning: only 1 of 3 pitches fall inside the recording (it runs 2024-04-07 "
                                     "21:10:03 to 21:10:13 UTC, the pitches 2024-04-07 21:10:05 to 21:10:44.500 UTC)");
  EXPECT_FALSE(no_pitch_inside(one));

  const Coverage none = pitch_coverage(recording, clips, 20.0);
  EXPECT_EQ(none.inside, 0u);
  EXPECT_FALSE(few_pitches_inside(none)) << "none inside is an error, not a warning";
  const auto error = no_pitch_inside(none, kPitchFileChecks);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->diagnostic(),
            "no pitch falls inside the recording: it runs 2024-04-07 21:10:03 to 21:10:13 UTC, the pitches "
            "2024-04-07 21:10:05 to 21:10:44.500 UTC with a calibration offset of +20.000s; check --pitches, "
            "--recording-start or --camera-clock");

  // Half is not fewer than half.
  const Coverage half = pitch_coverage(recording, std::vector<ApiClip>(clips.begin() + 1, clips.end()), 0.0);
  EXPECT_EQ(half.inside, 1u);
  EXPECT_FALSE(few_pitches_inside(half));
  EXPECT_FALSE(no_pitch_inside(pitch_coverage(recording, {}, 0.0))) << "no pitches are said elsewhere";
}

TEST(PitchCoverage, TheRecordingsSpanSaysWhereItsStartCameFromToTheMillisecond) {
  // A phone file dated from its modification time, which has nanoseconds, two years after the game.
  Recording recording = testing::hand_recording(
      {"GAME/a.mp4"}, {20.0},
      UtcInstant(std::chrono::sys_days{std::chrono::year{2027} / 1 / 3}) + std::chrono::hours(19) +
          std::chrono::minutes(9) + std::chrono::seconds(34) + std::chrono::nanoseconds(250'400'123));
  recording.info.date_sources = {DateSource::ModificationTime};
  const std::vector<ApiClip> clips = {make_pitch("a", 1, "Ann Lee", 1, "Ball", 5.0, 6.0)};
  const auto error = no_pitch_inside(pitch_coverage(recording, clips, 0.0));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->display(),
            "no pitch falls inside the recording: it runs 2027-01-03 19:09:34.250 to 19:09:54.250 UTC (from "
            "GAME/a.mp4's modification time), the pitches 2024-04-07 21:10:08 to 21:10:09 UTC; check --game-pk, "
            "--recording-start or --camera-clock");
}

}  // namespace
}  // namespace tarnwick
