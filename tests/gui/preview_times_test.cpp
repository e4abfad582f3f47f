// Which times the six previews show, where each lies in the files, the order of the
// prefetch sweep and the grid arithmetic: pure functions, no window, no ffmpeg.
#include "gui/core/preview_times.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/core/grid_layout.h"
#include "support/pitches.h"

namespace tarnwick::gui {
namespace {

using namespace std::chrono;

using tarnwick::testing::kRecordingStart;

// A negative value gives an instant before the recording. Taking nanoseconds lets second literals
// convert implicitly and still allows parts of a millisecond.
UtcInstant at(nanoseconds from_start) { return kRecordingStart + from_start; }

ApiClip clip(std::string play_id, nanoseconds start, nanoseconds end) {
  ApiClip c;
  c.play_id = std::move(play_id);
  c.batter_name = "Batter";
  c.inning = 1;
  c.start_time = at(start);
  c.end_time = at(end);
  return c;
}

// Converts to an empty optional of whichever type is needed: a slot's time, a file index or an
// argument of the slot text functions.
constexpr auto none = std::nullopt;

struct TimesCase {
  const char* name;
  std::vector<ApiClip> clips;
  double total_duration;
  // Whole seconds added to both ends of a clip: -3 turns 100 to 110 into 97 to 107.
  std::int32_t offset;
  // Start and end of the first clip, then of the middle one, then of the last; none stands for a
  // slot without a time.
  PreviewTimes expected;
};

TEST(PreviewTimes, FollowTheFirstMiddleAndLastClip) {
  // In the case with clips a to f, half of 600 is 300: c starts right there and is the middle,
  // while d at 310 is too late. f ends at 605, past the recording, so e is the last, and its end
  // of 600 becomes 599.999. A lone clip starting at 590 leaves the middle pair empty.
  const std::vector<TimesCase> cases = {
      {"one clip is first, middle and last", {clip("a", 100s, 110s)}, 600.0, 0,
       {100.0, 110.0, 100.0, 110.0, 100.0, 110.0}},
      {"the offset moves every clip", {clip("a", 100s, 110s)}, 600.0, -3,
       {97.0, 107.0, 97.0, 107.0, 97.0, 107.0}},
      {"a first clip before the recording is clamped to its start",
       {clip("early", -5s, 3s), clip("b", 100s, 110s)}, 600.0, 0,
       {0.0, 3.0, 100.0, 110.0, 100.0, 110.0}},
      {"an end exactly at the end of the recording backs off one millisecond",
       {clip("a", 590s, 600s)}, 600.0, 0, {590.0, 599.999, none, none, 590.0, 599.999}},
      {"a first clip past the end is still shown, clamped, but is not the last",
       {clip("a", 595s, 605s)}, 600.0, 0, {595.0, 599.999, none, none, none, none}},
      {"a shared start goes to the later clip",
       {clip("a", 100s, 110s), clip("b", 100s, 120s)}, 600.0, 0,
       {100.0, 110.0, 100.0, 120.0, 100.0, 120.0}},
      {"middle starts at or before half, last is the latest ending inside",
       {clip("a", 10s, 20s), clip("b", 200s, 210s), clip("c", 300s, 305s), clip("d", 310s, 320s),
        clip("e", 590s, 600s), clip("f", 595s, 605s)},
       600.0, 0, {10.0, 20.0, 300.0, 305.0, 590.0, 599.999}},
      {"list order, not time order, picks the first clip",
       {clip("b", 200s, 210s), clip("a", 10s, 20s)}, 600.0, 0,
       {200.0, 210.0, 200.0, 210.0, 200.0, 210.0}},
      {"differences are truncated to whole milliseconds",
       {clip("a", 10'000'999'999ns, 15'001'499'999ns)}, 600.0, 0,
       {10.0, 15.0, 10.0, 15.0, 10.0, 15.0}},
      {"a zero-length recording shows its only frame time",
       {clip("a", 0s, 1s)}, 0.0, 0, {0.0, 0.0, none, none, none, none}},
  };
  for (const TimesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PreviewTimes times = compute_preview_times(c.clips, kRecordingStart, c.total_duration, c.offset);
    for (std::size_t slot = 0; slot < times.size(); ++slot) {
      SCOPED_TRACE(kSlotCaptions[slot]);
      // Has to end the test on a mismatch, since the comparison below dereferences both optionals.
      ASSERT_EQ(times[slot].has_value(), c.expected[slot].has_value());
      if (times[slot]) {
        EXPECT_DOUBLE_EQ(*times[slot], *c.expected[slot]);
      }
    }
  }
}

TEST(PreviewTimes, NothingToShowWithoutClipsRecordingOrUsableDuration) {
  const std::vector<ApiClip> clips = {clip("a", 100s, 110s)};
  const PreviewTimes empty{};
  EXPECT_EQ(compute_preview_times({}, kRecordingStart, 600.0, 0), empty);
  EXPECT_EQ(compute_preview_times(clips, std::nullopt, 600.0, 0), empty);
  EXPECT_EQ(compute_preview_times(clips, kRecordingStart, -1.0, 0), empty);
  // NaN is not less than zero, so a check for negative durations alone would let it through.
  EXPECT_EQ(compute_preview_times(clips, kRecordingStart, std::numeric_limits<double>::quiet_NaN(), 0),
            empty);
}

// Without starts, a file begins where the one before it ended, and owns its start but not its end:
// 300.0 is second 0 of file 1, 450.0 is 450 - 300 = 150 into it, and 600.0 lies in no file.
TEST(MapTimeToFile, WalksTheFilesEndToEnd) {
  const std::vector<double> durations = {300.0, 300.0};
  struct Case {
    double t;
    std::optional<std::size_t> file;
    double seek;
  };
  const std::vector<Case> cases = {
      {0.0, 0, 0.0},   {299.5, 0, 299.5}, {450.0, 1, 150.0},
      {300.0, 1, 0.0}, {600.0, none, 0},  {-1.0, none, 0},
      {std::numeric_limits<double>::quiet_NaN(), none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const auto place = map_time_to_file(durations, c.t);
    ASSERT_EQ(place.has_value(), c.file.has_value());
    if (!place) continue;
    EXPECT_EQ(place->file_index, *c.file);
    EXPECT_DOUBLE_EQ(place->seek, c.seek);
  }
  EXPECT_FALSE(map_time_to_file({}, 0.0));
}

TEST(MapTimeToFile, FilesAtTheirOwnStartsLeaveGapsWithoutFrames) {
  // Two files of 300 s, the second started 60 s after the first ended.
  const std::vector<double> starts = {0.0, 360.0};
  // The second file covers 360 up to 660, so 450 seeks to 450 - 360 = 90, and 300.0, the start of
  // file 1 when laid end to end, now falls in the gap.
  const std::vector<double> durations = {300.0, 300.0};
  struct Case {
    double t;
    std::optional<std::size_t> file;
    double seek;
  };
  const std::vector<Case> cases = {
      {0.0, 0, 0.0},        {299.5, 0, 299.5}, {300.0, none, 0}, {330.0, none, 0},
      {360.0, 1, 0.0},      {450.0, 1, 90.0},  {660.0, none, 0}, {-1.0, none, 0},
      {std::numeric_limits<double>::quiet_NaN(), none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const auto place = map_time_to_file(starts, durations, c.t);
    ASSERT_EQ(place.has_value(), c.file.has_value());
    if (!place) continue;
    EXPECT_EQ(place->file_index, *c.file);
    EXPECT_DOUBLE_EQ(place->seek, c.seek);
  }
}

// At equal distance the higher offset comes first. The list reaches twelve steps to each side, cut
// to -12 to 12: from 3, the upper side runs out at 12 and the lower goes on alone to 3 - 12 = -9.
TEST(OffsetsAround, NearestFirstInsideTheSliderRange) {
  EXPECT_EQ(offsets_around(12), (std::vector<std::int32_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(offsets_around(3), (std::vector<std::int32_t>{3, 4, 2, 5, 1, 6, 0, 7, -1, 8, -2, 9, -3, 10,
                                                          -4, 11, -5, 12, -6, -7, -8, -9}));
  EXPECT_EQ(offsets_around(-12),
            (std::vector<std::int32_t>{-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0}));
  // From 0 both sides fit whole: 1 + 12 + 12 = 25.
  const auto from_zero = offsets_around(0);
  ASSERT_EQ(from_zero.size(), 25u);
  EXPECT_EQ(std::vector<std::int32_t>(from_zero.begin(), from_zero.begin() + 5),
            (std::vector<std::int32_t>{0, 1, -1, 2, -2}));
}

// A time of 0.0 still gets its caption; only a missing one gives the dash. The tooltip rounds to
// two decimals and shows a missing time like a time of 0.
TEST(SlotText, CaptionAndTooltip) {
  EXPECT_STREQ(slot_caption(5, 83.4), "Last clip end");
  EXPECT_STREQ(slot_caption(0, 0.0), "First clip start");
  EXPECT_STREQ(slot_caption(2, none), "-");
  EXPECT_EQ(slot_tooltip(83.4), "83.40s");
  EXPECT_EQ(slot_tooltip(599.999), "600.00s");
  EXPECT_EQ(slot_tooltip(none), "0.00s");
}

TEST(PreviewGrid, ColumnsOfAtLeast300PixelsTenApart) {
  struct Case {
    float width;
    int columns;
    float cell_width;
  };
  // Two columns need 300 + 10 + 300 = 610, so 609 stays at one. At 1000 three fit, sharing 1000 -
  // 2 * 10 = 980. Below 300 the single column takes the width there is, and negative or non-finite
  // widths give one column of width 0.
  const std::vector<Case> cases = {
      {1000.0f, 3, 980.0f / 3}, {300.0f, 1, 300.0f},        {299.0f, 1, 299.0f},
      {3000.0f, 9, 2920.0f / 9}, {620.0f, 2, 305.0f},       {610.0f, 2, 300.0f},       {609.0f, 1, 609.0f},
      {0.0f, 1, 0.0f},           {-50.0f, 1, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1, 0.0f}, {std::numeric_limits<float>::infinity(), 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const GridLayout layout = preview_grid_layout(c.width);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_FLOAT_EQ(layout.cell_width, c.cell_width);
    // Pictures are 16:9, and 9 / 16 = 0.5625: a cell 300 wide is 168.75 high.
    EXPECT_FLOAT_EQ(layout.picture_height, 0.5625f * c.cell_width);
  }
}

}  // namespace
}  // namespace tarnwick::gui
