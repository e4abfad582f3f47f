// The calibration offset as the window holds it: "Base (s)" on its 0.1 s steps
// and limits, the slider counted from it, and frame keys to the millisecond.
// The previews of a new base are requested with real workers and real ffmpeg.
#include <cmath>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "gui/core/calibration.h"
#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

TEST(CalibrationBase, KeepsTenthsWithinSixHours) {
  struct Case {
    double typed;
    double base;
  };
  const Case cases[] = {
      {0.0, 0.0},          {183.6, 183.6},       {183.64, 183.6},      {-183.66, -183.7},
      {0.04, 0.0},         {-0.06, -0.1},        {21600.0, 21600.0},   {21600.04, 21600.0},
      {21612.0, 21600.0},  {-21600.0, -21600.0}, {-1e9, -21600.0},
      {std::numeric_limits<double>::infinity(), 21600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<double> base = to_calibration_base(c.typed);
    ASSERT_TRUE(base);
    // Exactly the double nearest to the tenth: typed and found bases make the same keys.
    EXPECT_EQ(*base, c.base);
  }
  EXPECT_FALSE(to_calibration_base(std::nan("")));
}

TEST(CalibrationBase, EffectiveOffsetIsBasePlusSliderInMilliseconds) {
  struct Case {
    double base;
    std::int32_t slider;
    std::int32_t ms;
  };
  const Case cases[] = {
      {0.0, 0, 0},           {0.0, -12, -12'000},          {0.1, 0, 100},
      {-0.3, 1, 700},        {183.6, 0, 183'600},          {183.6, -12, 171'600},
      {-183.7, 12, -171'700}, {21600.0, 12, 21'612'000},    {-21600.0, -12, -21'612'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.base << " + " << c.slider);
    EXPECT_EQ(effective_offset_ms(c.base, c.slider), c.ms);
  }
}

/// A 4-second recording with two pitches, as "Fetch" would leave it.
class BaseOffset : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording(dir_ / "game.mp4", 4.0);
    app_.source = dir_ / "game.mp4";
    load_now(app_);
    ASSERT_TRUE(app_.recording_start());
    app_.clips = {pitch("p-1", 1, 500ms, 1000ms), pitch("p-2", 1, 1500ms, 2500ms)};
  }

  /// Keys of the current generation cached or in flight for `offset_ms`.
  std::size_t known(std::int32_t offset_ms) {
    std::size_t found = 0;
    for (std::size_t slot = 0; slot < 6; ++slot) {
      const FrameKey key{slot, app_.preview_generation, offset_ms};
      found += app_.frame_cache.contains(key) || app_.in_flight.contains(key);
    }
    return found;
  }

  TempDir dir_;
  GuiApp app_;
};

TEST_F(BaseOffset, FreshWindowCountsFromZero) {
  EXPECT_EQ(app_.calibration_base, 0.0);
  EXPECT_EQ(app_.calibration_offset, 0);
  EXPECT_EQ(app_.effective_offset(), 0.0);
  // With base 0 the slider's offsets are today's: whole seconds, keys in thousands.
  app_.request_previews_around(0);
  EXPECT_EQ(known(0), 6u);
  EXPECT_EQ(known(-1000), 6u);
}

TEST_F(BaseOffset, NewBaseRequestsItsPreviewsAndKeepsTheCache) {
  app_.request_previews(0);
  ASSERT_TRUE(run_frames_until(app_, [&] { return app_.in_flight.empty() && app_.pending_jobs.empty(); }));
  const std::uint64_t generation = app_.preview_generation;
  const std::size_t cached = app_.frame_cache.size();
  ASSERT_EQ(known(0), 6u);

  // A fractional base: frames half a second later than the slider's own, keyed to the millisecond.
  app_.set_calibration_base(0.5);
  EXPECT_EQ(app_.calibration_base, 0.5);
  EXPECT_EQ(app_.preview_generation, generation) << "a new base is no reset";
  EXPECT_EQ(app_.frame_cache.size(), cached) << "frames of the old base stay";
  EXPECT_EQ(app_.effective_offset_ms(0), 500);
  EXPECT_EQ(known(500), 6u);
  EXPECT_EQ(known(-500), 6u) << "the slider's neighbours are fetched ahead, counted from the base";
  const PreviewTimes times = app_.preview_times(0);
  const PreviewTimes shifted = compute_preview_times(app_.clips, app_.recording_start(), app_.recording->info.total_duration, 0.5);
  EXPECT_EQ(times, shifted);
  ASSERT_TRUE(times[0]);
  EXPECT_DOUBLE_EQ(*times[0], 1.0);

  // Back to base 0 before the new frames are in: its frames are still cached,
  // so they are not asked for again and show at once.
  app_.set_calibration_base(0.04);
  EXPECT_EQ(app_.calibration_base, 0.0);
  for (std::size_t slot = 0; slot < 6; ++slot) {
    EXPECT_FALSE(app_.in_flight.contains({slot, generation, 0})) << "slot " << slot;
    const auto frame = app_.frame_cache.get({slot, generation, 0});
    EXPECT_TRUE(frame && *frame) << "slot " << slot;
  }
  const std::size_t requested = app_.in_flight.size();

  // The same base again, or no number at all, asks for nothing.
  app_.set_calibration_base(0.0);
  app_.set_calibration_base(std::nan(""));
  EXPECT_EQ(app_.calibration_base, 0.0);
  EXPECT_EQ(app_.in_flight.size(), requested);
}

TEST_F(BaseOffset, BaseReachesSixHoursEitherWay) {
  // A camera six hours off: the base holds it, and the slider still adds its twelve seconds.
  const std::vector<ApiClip> clips = std::exchange(app_.clips, {});
  app_.set_calibration_base(-30000.0);
  EXPECT_EQ(app_.calibration_base, -21600.0);
  app_.calibration_offset = -12;
  EXPECT_EQ(app_.effective_offset(), -21612.0);
  EXPECT_EQ(app_.effective_offset_ms(-12), -21'612'000);
  app_.set_calibration_base(21600.0);
  app_.calibration_offset = 12;
  EXPECT_EQ(app_.effective_offset(), 21612.0);
  // Every clip lies far outside the recording: the last-clip slots have no time, and
  // the first clip is clamped to the recording's edges.
  app_.clips = clips;
  const PreviewTimes times = app_.preview_times(12);
  EXPECT_FALSE(times[4]);
  EXPECT_FALSE(times[5]);
}

}  // namespace
}  // namespace tarnwick::gui
