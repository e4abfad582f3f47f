// Placing pitches on a recording of one or more files: sync offset, range
// checks, file lookup at the boundaries and millisecond truncation.
#include "tarnwick/alignment/timeline.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pitches.h"
#include "tarnwick/alignment/file_timeline.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Outcome = ClipPlacement::Outcome;

}  // namespace

// Readable outcome names in failure messages.
void PrintTo(ClipPlacement::Outcome outcome, std::ostream* out) {
  // The outcome's numeric value is the index, so these names must stay in the order in which the
  // enum declares its values, and a new outcome needs an entry here. GoogleTest finds PrintTo by
  // argument-dependent lookup, which is why it sits in the enum's own namespace between the two
  // unnamed ones.
  constexpr const char* kNames[] = {"OutOfRange", "NonPositiveDuration", "BeyondSegments", "SingleFile",
                                    "Spanning", "InGap"};
  *out << kNames[static_cast<int>(outcome)];
}

namespace {

using testing::kRecordingStart;

/// An instant `seconds` after the recording start, to the millisecond.
UtcInstant at(double seconds) { return testing::recording_time(seconds); }

// Start and end in seconds after kRecordingStart, before any calibration. An end at or before the
// start is allowed, since some cases need an empty or reversed clip.
struct ClipSpan {
  double start;
  double end;
};

// What one clip should become. The file fields keep their defaults where the clip is rejected, and
// the tests then leave them uncompared.
struct Expected {
  Outcome outcome;
  // Seconds from the start of the recording: the sync offset plus the distance of this clip's
  // start from the first clip's start.
  double position;
  // Length after the clip is cut to what the recording holds, so it can be shorter than the span.
  // For a clip out of range it is the uncut length.
  double duration;
  // Zero-based index of the file that holds the start; last_file is the one that holds the end.
  // They differ when a clip is Spanning.
  std::size_t first_file = 0;
  std::size_t last_file = 0;
  // Position counted from the start of first_file: 610 s into two files of 600 s is offset 10 in
  // file 1.
  double offset = 0.0;
};

// One recording with its list of clips. The first clip anchors the rest, and calibration is added
// to its distance from the recording start: 3.25 with a calibration of -1.5 gives a sync offset of
// 1.75.
struct Case {
  std::string name;
  double calibration;
  std::vector<double> file_durations;
  // Given separately from the file durations because it sets the upper limit of the range check by
  // itself, and one case makes it longer than the files.
  double total_duration;
  std::vector<ClipSpan> clips;
  double sync_offset;
  std::vector<Expected> expected;
};

// Shared by the table test and by the test that compares the two overloads of place_clips, so a
// case added here runs through both when its files add up to its total.
std::vector<Case> cases() {
  const std::vector<double> one_file{100.0};
  const std::vector<double> two_files{600.0, 600.0};
  const std::vector<double> three_files{100.0, 100.0, 100.0};
  // The limits these rows pin down: a start equal to the total passes the range check but has
  // nothing left, so 100 to 104 in 100 s gives duration 0 and NonPositiveDuration, while a start
  // at 100.5 is OutOfRange. A start on a file boundary belongs to the later file and an end on it
  // to the earlier one: with two files of 600 s, 600 to 610 is file 1 at offset 0, and 590 to 600
  // stays in file 0.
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
    // Stops here on a size mismatch, because the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(placement.clips.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE("clip " + std::to_string(i));
      const ClipPlacement& got = placement.clips[i];
      const Expected& want = c.expected[i];
      EXPECT_EQ(got.outcome, want.outcome);
      EXPECT_DOUBLE_EQ(got.position, want.position);
      EXPECT_DOUBLE_EQ(got.duration, want.duration);
      // File indices and offset are compared just for clips that can be cut. For the rejected ones
      // this table makes no promise about them.
      if (want.outcome == Outcome::SingleFile || want.outcome == Outcome::Spanning) {
        EXPECT_EQ(got.first_file, want.first_file);
        EXPECT_EQ(got.last_file, want.last_file);
        EXPECT_DOUBLE_EQ(got.offset, want.offset);
      }
    }
  }
}

ApiClip clip_over(const ClipSpan& span) {
  ApiClip clip;
  clip.start_time = at(span.start);
  clip.end_time = at(span.end);
  return clip;
}

// Runs the shared cases through the overload that takes a start for each file and expects the same
// result as from the overload that takes a total. The comparison is exact, and covers the file
// fields of rejected clips too, so both overloads must agree to the last bit.
TEST(PlaceClips, FilesLaidEndToEndByTheirStartsPlaceAsBefore) {
  for (const Case& c : cases()) {
    double sum = 0.0;
    std::vector<double> starts;
    for (double duration : c.file_durations) {
      // The sum is stored before the duration is added, so each start is the end of the file
      // before: 600 and 600 give 0 and 600.
      starts.push_back(sum);
      sum += duration;
    }
    // The overload with starts is given no total, so it cannot reproduce the case whose files add
    // up to 200 s against a total of 300 s.
    if (sum != c.total_duration) continue;  // only consistent recordings have a start for every moment
    SCOPED_TRACE(c.name);
    std::vector<ApiClip> clips;
    for (const ClipSpan& span : c.clips) clips.push_back(clip_over(span));
    const Placement before = place_clips(c.calibration, c.file_durations, kRecordingStart, c.total_duration, clips);
    const Placement now = place_clips(c.calibration, starts, c.file_durations, kRecordingStart, clips);
    EXPECT_EQ(now.sync_offset, before.sync_offset);
    ASSERT_EQ(now.clips.size(), before.clips.size());
    for (std::size_t i = 0; i < now.clips.size(); ++i) {
      EXPECT_EQ(now.clips[i].outcome, before.clips[i].outcome) << i;
      EXPECT_EQ(now.clips[i].position, before.clips[i].position) << i;
      EXPECT_EQ(now.clips[i].duration, before.clips[i].duration) << i;
      EXPECT_EQ(now.clips[i].first_file, before.clips[i].first_file) << i;
      EXPECT_EQ(now.clips[i].last_file, before.clips[i].last_file) << i;
      EXPECT_EQ(now.clips[i].offset, before.clips[i].offset) << i;
    }
  }
}

// A recording whose files have their own starts. It carries no total: the recording ends where its
// last file ends, such as 300 + 100 = 400.
struct GapCase {
  std::string name;
  std::vector<double> file_starts;
  std::vector<double> file_durations;
  std::vector<ClipSpan> clips;  // the first one anchors a sync offset equal to its start
  std::vector<Expected> expected;
};

// A clip is cut at the first gap it meets, even when its end lies in a later file. From 225 to
// 310, the second file covers 130 to 230, so 5 s remain at offset 225 - 130 = 95. Files that touch
// count as one stretch: with starts 0, 100 and 250, a clip from 95 to 210 spans files 0 and 1 and
// stops at 200, which leaves 105 s.
TEST(PlaceClips, FilesAtTheirOwnStartsLeaveGaps) {
  // Three files of 100 s: the camera stopped for 30 s after the first and for
  // 70 s after the second.
  const std::vector<double> starts{0.0, 130.0, 300.0};
  const std::vector<double> durations{100.0, 100.0, 100.0};
  const GapCase cases[] = {
      {"before_in_and_across_the_gaps", starts, durations,
       {{10.0, 20.0}, {95.0, 105.0}, {100.0, 101.0}, {110.0, 115.0}, {129.999, 131.0}, {130.0, 135.0},
        {200.0, 210.0}, {225.0, 310.0}, {250.0, 260.0}, {395.0, 410.0}, {400.0, 401.0}, {401.0, 402.0},
        {-5.0, 1.0}},
       {{Outcome::SingleFile, 10.0, 10.0, 0, 0, 10.0},
        // Runs into the first gap: ends with its file.
        {Outcome::SingleFile, 95.0, 5.0, 0, 0, 95.0},
        // The first file has no frame at its own end.
        {Outcome::InGap, 100.0, 1.0, 0, 0},
        {Outcome::InGap, 110.0, 5.0, 0, 0},
        {Outcome::InGap, 129.999, 1.001, 0, 0},
        // Exactly at the second file's start: its first frame.
        {Outcome::SingleFile, 130.0, 5.0, 1, 1, 0.0},
        {Outcome::SingleFile, 200.0, 10.0, 1, 1, 70.0},
        // Starts in the second file and reaches over the second gap into the third: ends with the second.
        {Outcome::SingleFile, 225.0, 5.0, 1, 1, 95.0},
        {Outcome::InGap, 250.0, 10.0, 1, 1},
        // The end of the recording is the end of the last file.
        {Outcome::SingleFile, 395.0, 5.0, 2, 2, 95.0},
        {Outcome::NonPositiveDuration, 400.0, 0.0},
        {Outcome::OutOfRange, 401.0, 1.0},
        {Outcome::OutOfRange, -5.0, 6.0}}},
      {"chapters_that_meet_are_joined_up_to_the_next_gap", {0.0, 100.0, 250.0}, durations,
       {{95.0, 105.0}, {95.0, 210.0}, {190.0, 260.0}, {199.0, 251.0}},
       {{Outcome::Spanning, 95.0, 10.0, 0, 1, 95.0},
        {Outcome::Spanning, 95.0, 105.0, 0, 1, 95.0},
        {Outcome::SingleFile, 190.0, 10.0, 1, 1, 90.0},
        {Outcome::SingleFile, 199.0, 1.0, 1, 1, 99.0}}},
      {"one_file", {0.0}, {100.0}, {{50.0, 60.0}, {99.0, 120.0}},
       {{Outcome::SingleFile, 50.0, 10.0, 0, 0, 50.0}, {Outcome::SingleFile, 99.0, 1.0, 0, 0, 99.0}}},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ApiClip> clips;
    for (const ClipSpan& span : c.clips) clips.push_back(clip_over(span));
    // With a calibration of zero the sync offset is simply the first clip's start, which keeps the
    // positions equal to the starts written in the table.
    const Placement placement = place_clips(0.0, c.file_starts, c.file_durations, kRecordingStart, clips);
    EXPECT_DOUBLE_EQ(placement.sync_offset, c.clips.front().start);
    ASSERT_EQ(placement.clips.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE("clip " + std::to_string(i));
      const ClipPlacement& got = placement.clips[i];
      const Expected& want = c.expected[i];
      EXPECT_EQ(got.outcome, want.outcome);
      EXPECT_DOUBLE_EQ(got.position, want.position);
      EXPECT_DOUBLE_EQ(got.duration, want.duration);
      // InGap is compared here as well, unlike in the table test: it names the file before the gap
      // in both indices, with offset 0. A start at 250 falls between the second and third files
      // and reports file 1.
      if (want.outcome != Outcome::OutOfRange && want.outcome != Outcome::NonPositiveDuration) {
        EXPECT_EQ(got.first_file, want.first_file);
        EXPECT_EQ(got.last_file, want.last_file);
        EXPECT_DOUBLE_EQ(got.offset, want.offset);
      }
    }
  }
}

/// A probe result whose files start `seconds` after the first one, none for a missing creation time.
VideoInfo recording(std::vector<double> durations, std::vector<std::optional<double>> starts) {
  VideoInfo info;
  info.recording_start = kRecordingStart;
  info.file_durations = std::move(durations);
  // Reads the member and not the parameter, which has just been moved from.
  for (double duration : info.file_durations) info.total_duration += duration;
  for (const auto& start : starts) {
    // A missing time is kept as an empty entry so that starts and durations stay matched by index.
    // The explicit optional gives both branches of the conditional a common type.
    info.file_utc_starts.push_back(start ? std::optional<UtcInstant>(at(*start)) : std::nullopt);
  }
  return info;
}

TEST(FileStartsOnTimeline, EndToEndOrAtEachFilesOwnStart) {
  // The one-file case gets this same list, so there may be more paths than files in the recording.
  const std::vector<std::filesystem::path> files{"a.mp4", "b.mp4", "c.mp4"};
  struct StartsCase {
    std::string name;
    VideoInfo info;
    std::vector<double> end_to_end;
    std::vector<double> by_creation_times;
    // Each gap carries the index of the file after it and the time since the previous file's end:
    // 130 - 100 = 30 before file 1, and 300.25 - 230 = 70.25 before file 2.
    std::vector<FileGap> gaps;
  };
  const StartsCase cases[] = {
      {"two_gaps", recording({100.0, 100.0, 100.5}, {0.0, 130.0, 300.25}), {0.0, 100.0, 200.0},
       {0.0, 130.0, 300.25}, {{1, 30.0}, {2, 70.25}}},
      // Creation times in whole seconds put chapters a little apart or a little over each other.
      {"chapters_within_two_seconds", recording({100.5, 100.5, 50.0}, {0.0, 102.0, 201.5}), {0.0, 100.5, 201.0},
       {0.0, 102.0, 202.5}, {}},
      {"contiguous_chapters", recording({100.0, 100.0, 50.0}, {0.0, 100.0, 200.0}), {0.0, 100.0, 200.0},
       {0.0, 100.0, 200.0}, {}},
      {"one_file", recording({100.0}, {0.0}), {0.0}, {0.0}, {}},
  };
  for (const StartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_starts_on_timeline(c.info, TimelineMode::EndToEnd, files), c.end_to_end);
    EXPECT_EQ(file_starts_on_timeline(c.info, TimelineMode::CreationTimes, files), c.by_creation_times);
    const std::vector<FileGap> gaps = gaps_by_creation_times(c.info.file_durations, c.info.file_utc_starts);
    ASSERT_EQ(gaps.size(), c.gaps.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_EQ(gaps[i].file, c.gaps[i].file);
      EXPECT_DOUBLE_EQ(gaps[i].seconds, c.gaps[i].seconds);
    }
  }
}

// The overlap in a message is measured from the previous file's end: the second file ends at 100 +
// 100 = 200, so a third that starts at 197.5 is 2.500 s early. That is beyond what is tolerated,
// unlike the 1 s overlap in the test above.
TEST(FileStartsOnTimeline, OverlapsAndMissingCreationTimesAreErrorsByCreationTimes) {
  const std::vector<std::filesystem::path> files{"a.mp4", "b.mp4", "c.mp4"};
  const std::pair<VideoInfo, std::string> cases[] = {
      // Chapters that all carry the first one's creation time.
      {recording({100.0, 100.0, 100.0}, {0.0, 0.0, 0.0}),
       "b.mp4 starts 100.000s before a.mp4 ends, by their creation times; files that overlap cannot be laid by "
       "their creation times"},
      {recording({100.0, 100.0, 100.0}, {0.0, 100.0, 197.5}),
       "c.mp4 starts 2.500s before b.mp4 ends, by their creation times; files that overlap cannot be laid by "
       "their creation times"},
      {recording({100.0, 100.0, 100.0}, {0.0, std::nullopt, 300.0}),
       "b.mp4 has no creation time, so the files cannot be laid by their creation times"},
  };
  for (const auto& [info, message] : cases) {
    const auto starts = file_starts_on_timeline(info, TimelineMode::CreationTimes, files);
    // Must stop the test on success, since the next line reads the error.
    ASSERT_FALSE(starts) << message;
    EXPECT_EQ(starts.error().display(), message);
    // End to end, creation times play no part, and overlaps give no warning.
    EXPECT_EQ(file_starts_on_timeline(info, TimelineMode::EndToEnd, files), (std::vector<double>{0.0, 100.0, 200.0}));
    // A missing creation time gives no gap either, although the third file starts at 300, long
    // after the first one ends.
    EXPECT_TRUE(gaps_by_creation_times(info.file_durations, info.file_utc_starts).empty());
  }
}

TEST(TimelineMode, NamesReadBack) {
  for (TimelineMode mode : {TimelineMode::EndToEnd, TimelineMode::CreationTimes}) {
    EXPECT_EQ(parse_timeline_mode(timeline_mode_name(mode)), mode);
  }
  // Parsing takes the names as they are written: neither an underscore nor a change of case is
  // forgiven.
  EXPECT_FALSE(parse_timeline_mode("creation_times"));
  EXPECT_FALSE(parse_timeline_mode("End-To-End"));
}

TEST(SecondsBetween, TruncatesToWholeMillisecondsTowardZero) {
  using std::chrono::microseconds;
  // The sign shows the direction of rounding: -1.5004 s must become -1.5, where rounding down
  // would give -1.501.
  EXPECT_EQ(seconds_between(kRecordingStart - microseconds(1'500'400), kRecordingStart), -1.5);
  EXPECT_EQ(seconds_between(kRecordingStart + microseconds(900), kRecordingStart), 0.0);
  EXPECT_EQ(seconds_between(kRecordingStart - microseconds(900), kRecordingStart), 0.0);
  EXPECT_EQ(seconds_between(kRecordingStart + 3'250'999'999ns, kRecordingStart), 3.25);
}

TEST(SecondsBetween, InstantsCenturiesApartDoNotOverflow) {
  using namespace std::chrono;
  // Nanosecond instants reach from 1677 to 2262; their difference in
  // nanoseconds does not fit 64 bits, the one in milliseconds does.
  const UtcInstant earliest = UtcInstant(sys_days{year{1678} / 1 / 1}) + 1ns;
  // The exact difference ends in .999999998 s. The subtraction has to come before the truncation:
  // cutting each instant toward zero first would move the earlier one, which lies before 1970, up
  // by almost a millisecond and give .998.
  const UtcInstant latest = UtcInstant(sys_days{year{2261} / 12 / 31} + 23h + 59min + 59s) + 999'999'999ns;
  EXPECT_EQ(seconds_between(latest, earliest), 18'429'206'399.999);
  EXPECT_EQ(seconds_between(earliest, latest), -18'429'206'399.999);
  // The later instant falls on a whole millisecond. Rounding both instants down before subtracting
  // would give -0.001 for a distance of less than one millisecond.
  EXPECT_EQ(seconds_between(earliest, earliest + 999'999ns), 0.0);
}

TEST(PlaceClips, APitchCenturiesAwayIsOutOfRangeAndTheOthersStillPlace) {
  using namespace std::chrono;
  // More than 292 years before the recording, which is about as far as a signed 64-bit count of
  // nanoseconds reaches, so a plain difference of the two instants would overflow.
  const UtcInstant in_1700 = UtcInstant(sys_days{year{1700} / 6 / 1});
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
  // The pitch lies 10'219'813'806.25 s before the anchor, and adding the sync offset of 3.25 gives
  // this value. Numbers of this size with a quarter fraction are exact in a double, so plain
  // equality holds.
  EXPECT_EQ(now.clips[1].position, -10'219'813'803.0);
  EXPECT_EQ(now.clips[2].outcome, Outcome::SingleFile);
  EXPECT_EQ(now.clips[2].position, 10.0);

  // Anchored in 1700: the sync offset is hugely negative and the later pitches still land.
  const std::vector<ApiClip> anchored_then{pitch(in_1700), pitch(at(5.0))};
  // An anchor that is itself out of range still sets the sync offset. The second pitch is as far
  // after the anchor as the anchor is before the recording, plus 5 s, so the two large numbers
  // cancel to 5.
  const Placement then = place_clips(0.0, durations, kRecordingStart, 100.0, anchored_then);
  EXPECT_EQ(then.sync_offset, -10'219'813'803.0);
  EXPECT_EQ(then.clips[0].outcome, Outcome::OutOfRange);
  EXPECT_EQ(then.clips[1].outcome, Outcome::SingleFile);
  EXPECT_EQ(then.clips[1].position, 5.0);
}

// Each distance is truncated separately, toward zero. The anchor's 3.2509 s becomes 3.25 and its
// length of 2.000999 s becomes 2. The other clip starts 1.0004 s before the anchor, which becomes
// -1, so it lands at 2.25; rounding down would put it at 2.249.
TEST(PlaceClips, TruncatesTheSyncOffsetAndPositions) {
  ApiClip anchor;
  anchor.start_time = kRecordingStart + 3'250'900us;
  anchor.end_time = anchor.start_time + 2'000'999us;
  ApiClip earlier;
  earlier.start_time = anchor.start_time - 1'000'400us;
  earlier.end_time = anchor.start_time;
  const std::vector<double> durations{100.0};
  // The later clip comes first on purpose, because the anchor is the first in the list and not the
  // earliest in time.
  const std::vector<ApiClip> clips{anchor, earlier};
  const Placement placement = place_clips(0.0, durations, kRecordingStart, 100.0, clips);
  EXPECT_DOUBLE_EQ(placement.sync_offset, 3.25);
  EXPECT_DOUBLE_EQ(placement.clips[0].duration, 2.0);
  EXPECT_DOUBLE_EQ(placement.clips[1].position, 3.25 - 1.0);
  EXPECT_DOUBLE_EQ(placement.clips[1].duration, 1.0);
}

}  // namespace
}  // namespace tarnwick
