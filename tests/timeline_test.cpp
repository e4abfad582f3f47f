// Placing pitches on a recording of one or more files: sync offset, range
// checks, file lookup at the boundaries and millisecond truncation.
#include "tarnwick/timeline.h"

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Outcome = ClipPlacement::Outcome;

}  // namespace

// Readable outcome names in failure messages.
void PrintTo(ClipPlacement::Outcome outcome, std::ostream* out) {
  // The enumerator's numeric value is the index, so the names must stand in the order of those
  // values; an outcome appended without a name here would read past the array.
  constexpr const char* kNames[] = {"OutOfRange", "NonPositiveDuration", "BeyondSegments", "SingleFile",
                                    "Spanning"};
  *out << kNames[static_cast<int>(outcome)];
}

namespace {

// 2024-04-07 21:10:03 UTC, a plain whole second.
const UtcInstant kRecordingStart{std::chrono::sys_days{std::chrono::year{2024} / 4 / 7} + 21h + 10min + 3s};

/// An instant `seconds` after the recording start, to the millisecond.
UtcInstant at(double seconds) {
  // Rounding to the nearest millisecond keeps a product that lands just under a whole number from
  // losing one. Negative seconds give instants before the start.
  return kRecordingStart + std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// A pitch as listed, in seconds after the recording start and before calibration. The end may
// equal or precede the start, which gives the table its durations of zero and below.
struct ClipSpan {
  double start;
  double end;
};

// What one clip should come to. The last three fields are compared just for SingleFile and
// Spanning, so rows with other outcomes leave them at their defaults.
struct Expected {
  Outcome outcome;
  // Seconds into the whole recording, calibration added: 13.25 with -1.5 gives 11.75.
  double position;
  // An end past the total is cut, so 97 to 105 in 100 s leaves 3. A start before zero cuts
  // nothing: -5 to 0 keeps its 5.
  double duration;
  std::size_t first_file = 0;
  // An end exactly on a boundary stays in the earlier file: 590 to 600 ends in file 0, while a
  // start at 600 belongs to file 1.
  std::size_t last_file = 0;
  // Seconds into first_file, which is the position less the files before it: 610 - 600 = 10.
  double offset = 0.0;
};

struct Case {
  std::string name;
  double calibration;
  std::vector<double> file_durations;
  // Range checks and cutting go by this total, while the lookup goes by the file durations, so the
  // two may disagree.
  double total_duration;
  std::vector<ClipSpan> clips;
  // The first listed clip's start plus calibration, even when a later entry is earlier or the
  // result is negative: 10 - 20 = -10.
  double sync_offset;
  std::vector<Expected> expected;
};

// The order of the checks shows at the end of a 100 s recording. A start of 100.5 is OutOfRange,
// but one of exactly 100 passes that check, is cut to zero length and becomes NonPositiveDuration.
// OutOfRange rows keep their uncut duration, as 100.5 to 105 keeps 4.5.
std::vector<Case> cases() {
  const std::vector<double> one_file{100.0};
  const std::vector<double> two_files{600.0, 600.0};
  const std::vector<double> three_files{100.0, 100.0, 100.0};
  return {
      {"anchor_without_calibration", 0.0, one_file, 100.0, {{3.25, 8.25}}, 3.25,
       {{Outcome::SingleFile, 3.25, 5.0, 0, 0, 3.25}}},
      {"anchor_with_negative_calibration", -1.5, one_file, 100.0, {{3.25, 8.25}, {13.25, 14.0}}, 1.75,
       {{Outcome::SingleFile, 1.75, 5.0, 0, 0, 1.75}, {Outcome::SingleFile, 11.75, 0.75, 0, 0, 11.75}}},
      {"range_checks_on_one_file", 0.0, one_file, 100.0,
       {{10.0, 15.0}, {-5.0, 0.0}, {100.5, 105.0}, {100.0, 104.0}, {97.0, 105.0}, {50.0, 50.0}, {50.0, 45.0}},
       10.0,
       {{Outcome::SingleFile, 10.0, 5.0, 0, 0, 10.0},
        {Outcome::OutOfRange, -5.0, 5.0},
        {Outcome::OutOfRange, 100.5, 4.5},
        {Outcome::NonPositiveDuration, 100.0, 0.0},
        {Outcome::SingleFile, 97.0, 3.0, 0, 0, 97.0},
        {Outcome::NonPositiveDuration, 50.0, 0.0},
        {Outcome::NonPositiveDuration, 50.0, -5.0}}},
      {"calibration_pushes_the_anchor_before_the_start", -20.0, one_file, 100.0, {{10.0, 15.0}, {30.0, 31.0}},
       -10.0, {{Outcome::OutOfRange, -10.0, 5.0}, {Outcome::SingleFile, 10.0, 1.0, 0, 0, 10.0}}},
      {"two_files_around_the_boundary", 0.0, two_files, 1200.0,
       {{590.0, 610.0}, {590.0, 600.0}, {600.0, 610.0}, {610.0, 620.0}, {1195.0, 1300.0}, {0.0, 1.0}},
       590.0,
       {{Outcome::Spanning, 590.0, 20.0, 0, 1, 590.0},
        {Outcome::SingleFile, 590.0, 10.0, 0, 0, 590.0},
        {Outcome::SingleFile, 600.0, 10.0, 1, 1, 0.0},
        {Outcome::SingleFile, 610.0, 10.0, 1, 1, 10.0},
        {Outcome::SingleFile, 1195.0, 5.0, 1, 1, 595.0},
        {Outcome::SingleFile, 0.0, 1.0, 0, 0, 0.0}}},
      {"three_files", 0.0, three_files, 300.0, {{50.0, 250.0}, {150.0, 160.0}, {150.0, 200.0}},
       50.0,
       {{Outcome::Spanning, 50.0, 200.0, 0, 2, 50.0},
        {Outcome::SingleFile, 150.0, 10.0, 1, 1, 50.0},
        {Outcome::SingleFile, 150.0, 50.0, 1, 1, 50.0}}},
      {"non_chronological_list_keeps_the_first_as_anchor", 0.0, one_file, 100.0,
       {{40.0, 45.0}, {10.0, 12.0}, {-1.0, 2.0}}, 40.0,
       {{Outcome::SingleFile, 40.0, 5.0, 0, 0, 40.0},
        {Outcome::SingleFile, 10.0, 2.0, 0, 0, 10.0},
        {Outcome::OutOfRange, -1.0, 3.0}}},
      // A total longer than the files add up to: a start past the last file has
      // nowhere to be cut from, and an end past it stays in the last file.
      {"total_longer_than_the_files", 0.0, {100.0, 100.0}, 300.0, {{150.0, 250.0}, {250.0, 260.0}}, 150.0,
       {{Outcome::SingleFile, 150.0, 100.0, 1, 1, 50.0}, {Outcome::BeyondSegments, 250.0, 10.0}}},
  };
}

TEST(PlaceClips, Table) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<ApiClip> clips;
    for (const ClipSpan& span : c.clips) {
      ApiClip clip;
      clip.start_time = at(span.start);
      clip.end_time = at(span.end);
      clips.push_back(clip);
    }
    const Placement placement =
        place_clips(c.calibration, c.file_durations, kRecordingStart, c.total_duration, clips);
    EXPECT_DOUBLE_EQ(placement.sync_offset, c.sync_offset);
    // Ends the test on a mismatch, because the loop indexes both lists by i.
    ASSERT_EQ(placement.clips.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE("clip " + std::to_string(i));
      const ClipPlacement& got = placement.clips[i];
      const Expected& want = c.expected[i];
      EXPECT_EQ(got.outcome, want.outcome);
      EXPECT_DOUBLE_EQ(got.position, want.position);
      EXPECT_DOUBLE_EQ(got.duration, want.duration);
      if (want.outcome == Outcome::SingleFile || want.outcome == Outcome::Spanning) {
        EXPECT_EQ(got.first_file, want.first_file);
        EXPECT_EQ(got.last_file, want.last_file);
        EXPECT_DOUBLE_EQ(got.offset, want.offset);
      }
    }
  }
}

TEST(SecondsBetween, TruncatesToWholeMillisecondsTowardZero) {
  using std::chrono::microseconds;
  // The result is the first argument minus the second. Here -1500.4 ms becomes -1500, where
  // rounding down would give -1.501.
  EXPECT_EQ(seconds_between(kRecordingStart - microseconds(1'500'400), kRecordingStart), -1.5);
  EXPECT_EQ(seconds_between(kRecordingStart + microseconds(900), kRecordingStart), 0.0);
  EXPECT_EQ(seconds_between(kRecordingStart - microseconds(900), kRecordingStart), 0.0);
  // 3250.999999 ms drops its fraction; rounding to nearest would give 3.251.
  EXPECT_EQ(seconds_between(kRecordingStart + 3'250'999'999ns, kRecordingStart), 3.25);
}

TEST(SecondsBetween, InstantsCenturiesApartDoNotOverflow) {
  using namespace std::chrono;
  // Nanosecond instants reach from 1677 to 2262; their difference in
  // nanoseconds does not fit 64 bits, the one in milliseconds does.
  const UtcInstant earliest = UtcInstant(sys_days{year{1678} / 1 / 1}) + 1ns;
  const UtcInstant latest = UtcInstant(sys_days{year{2261} / 12 / 31} + 23h + 59min + 59s) + 999'999'999ns;
  // The instants lie 213,301 days less 2 ns apart, so the last millisecond is incomplete and the
  // fraction truncates to .999.
  EXPECT_EQ(seconds_between(latest, earliest), 18'429'206'399.999);
  EXPECT_EQ(seconds_between(earliest, latest), -18'429'206'399.999);
  EXPECT_EQ(seconds_between(earliest, earliest + 999'999ns), 0.0);
}

TEST(PlaceClips, APitchCenturiesAwayIsOutOfRangeAndTheOthersStillPlace) {
  using namespace std::chrono;
  const UtcInstant in_1700 = UtcInstant(sys_days{year{1700} / 6 / 1});
  // Two seconds long, so the pitches starting at 3.25, 5 and 10 end well inside the 100 s file.
  const auto pitch = [](UtcInstant start) {
    ApiClip clip;
    clip.start_time = start;
    clip.end_time = start + 2s;
    return clip;
  };
  const std::vector<double> durations{100.0};

  // Anchored in 2024: the pitch in 1700 lies ten billion seconds before the recording.
  const std::vector<ApiClip> anchored_now{pitch(at(3.25)), pitch(in_1700), pitch(at(10.0))};
  const Placement now = place_clips(0.0, durations, kRecordingStart, 100.0, anchored_now);
  EXPECT_EQ(now.sync_offset, 3.25);
  ASSERT_EQ(now.clips.size(), 3u);
  EXPECT_EQ(now.clips[0].outcome, Outcome::SingleFile);
  EXPECT_EQ(now.clips[1].outcome, Outcome::OutOfRange);
  // 118,284 days and 21:10:03 make 10,219,813,803 s, a whole number that a double holds exactly.
  EXPECT_EQ(now.clips[1].position, -10'219'813'803.0);
  EXPECT_EQ(now.clips[2].outcome, Outcome::SingleFile);
  EXPECT_EQ(now.clips[2].position, 10.0);

  // Anchored in 1700: the sync offset is hugely negative and the later pitches still land.
  const std::vector<ApiClip> anchored_then{pitch(in_1700), pitch(at(5.0))};
  const Placement then = place_clips(0.0, durations, kRecordingStart, 100.0, anchored_then);
  EXPECT_EQ(then.sync_offset, -10'219'813'803.0);
  EXPECT_EQ(then.clips[0].outcome, Outcome::OutOfRange);
  EXPECT_EQ(then.clips[1].outcome, Outcome::SingleFile);
  // The huge offset has to cancel without loss: this pitch starts 10,219,813,808 s after the
  // anchor, which leaves 5.
  EXPECT_EQ(then.clips[1].position, 5.0);
}

TEST(PlaceClips, TruncatesTheSyncOffsetAndPositions) {
  ApiClip anchor;
  anchor.start_time = kRecordingStart + 3'250'900us;
  anchor.end_time = anchor.start_time + 2'000'999us;
  ApiClip earlier;
  // Starts 2.2505 s into the recording, so 2.25 is expected whether that is truncated directly or
  // 1.0004 s is truncated and taken from 3.25.
  earlier.start_time = anchor.start_time - 1'000'400us;
  earlier.end_time = anchor.start_time;
  const std::vector<double> durations{100.0};
  const std::vector<ApiClip> clips{anchor, earlier};
  const Placement placement = place_clips(0.0, durations, kRecordingStart, 100.0, clips);
  EXPECT_DOUBLE_EQ(placement.sync_offset, 3.25);
  EXPECT_DOUBLE_EQ(placement.clips[0].duration, 2.0);
  EXPECT_DOUBLE_EQ(placement.clips[1].position, 3.25 - 1.0);
  EXPECT_DOUBLE_EQ(placement.clips[1].duration, 1.0);
}

}  // namespace
}  // namespace tarnwick
