// The motion strip without a window: the stretch it shows under the wheel and
// a drag, the bands at base + slider, and a picked pitch in the middle
// previews until "Reset Previews"; the motion read from a real recording.
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui/core/motion_strip.h"
#include "gui_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

TEST(MotionStrip, ZoomAndPanHoldTheirLimits) {
  const double total = 3600.0;
  const StripView whole = whole_recording(total);
  EXPECT_EQ(whole, (StripView{0.0, 3600.0}));
  // Zooming in keeps the time under the pointer where it was on the strip.
  const StripView in = zoom_strip(whole, 900.0, 1.0, total);
  EXPECT_NEAR(in.to - in.from, 3600.0 * kZoomPerNotch, 1e-6);
  EXPECT_NEAR((900.0 - in.from) / (in.to - in.from), 0.25, 1e-9);

  struct Case {
    const char* what;
    StripView got;
    StripView expected;
  };
  const Case cases[] = {
      {"no closer than 30 s", zoom_strip(whole, 1800.0, 200.0, total), {1785.0, 1815.0}},
      {"no further out than the recording", zoom_strip({100.0, 200.0}, 150.0, -200.0, total), whole},
      {"zooming in at the very start stays inside", zoom_strip(whole, 0.0, 50.0, total), {0.0, 30.0}},
      {"zooming out near the end stays inside", zoom_strip({3500.0, 3600.0}, 3590.0, -3.0, total),
       {3600.0 - 100.0 / (kZoomPerNotch * kZoomPerNotch * kZoomPerNotch), 3600.0}},
      {"a pan moves the stretch", pan_strip({100.0, 200.0}, 50.0, total), {150.0, 250.0}},
      {"a pan stops at the start", pan_strip({100.0, 200.0}, -500.0, total), {0.0, 100.0}},
      {"a pan stops at the end", pan_strip({100.0, 200.0}, 5000.0, total), {3500.0, 3600.0}},
      {"a recording shorter than 30 s is shown whole", zoom_strip({0.0, 20.0}, 10.0, 5.0, 20.0), {0.0, 20.0}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.got.from, c.expected.from, 1e-6) << c.what;
    EXPECT_NEAR(c.got.to, c.expected.to, 1e-6) << c.what;
  }
  EXPECT_DOUBLE_EQ(strip_time({100.0, 200.0}, 250.0, 1000.0), 125.0);
  EXPECT_DOUBLE_EQ(strip_x({100.0, 200.0}, 125.0, 1000.0), 250.0);
}

TEST(MotionStrip, BandsFollowBaseAndSliderAndTellTheirPitch) {
  GuiApp app;
  app.clips = {pitch("a", 1, 10s, 18s), pitch("b", 1, 14s, 22s), pitch("c", 2, 40s, 48s)};
  app.calibration_base = 2.5;
  app.calibration_offset = -1;
  const std::vector<PitchBand> bands = pitch_bands(app.clips, kRecordingStart, app.effective_offset());
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_DOUBLE_EQ(bands[0].start, 11.5);
  EXPECT_DOUBLE_EQ(bands[2].end, 49.5);
  app.calibration_offset = 3;
  EXPECT_DOUBLE_EQ(pitch_bands(app.clips, kRecordingStart, app.effective_offset())[0].start, 15.5);

  // Where two overlap, the later one is on top.
  EXPECT_EQ(band_at(bands, 12.0), 0u);
  EXPECT_EQ(band_at(bands, 16.0), 1u);
  EXPECT_EQ(band_at(bands, 30.0), std::nullopt);
  EXPECT_EQ(band_label(app.clips[2], 2, bands[2]),
            "Pitch 3: inning 2, Ada Batter, pitch 1, Ball\nplay id c\n41.500s to 49.500s in the recording");
}

/// Two 2-second files and three pitches, as the previews' tests have them.
class PickedPitch : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording(dir_ / "game" / "part1.mp4", 2.0);
    make_recording(dir_ / "game" / "part2.mp4", 2.0);
  }
  TempDir dir_;
};

TEST_F(PickedPitch, TakesTheMiddlePreviewsUntilReset) {
  GuiApp app;
  app.source = dir_ / "game";
  load_now(app);
  ASSERT_FALSE(app.source_error) << *app.source_error;
  app.clips = {pitch("a", 1, 500ms, 1000ms), pitch("b", 1, 1500ms, 2500ms), pitch("c", 2, 3000ms, 3500ms)};
  app.reset_previews();
  app.request_previews(0);
  const PreviewTimes own = app.preview_times(0);
  ASSERT_TRUE(own[2]);
  EXPECT_DOUBLE_EQ(*own[2], 1.5);

  app.pick_pitch(2);
  const PreviewTimes picked = app.preview_times(0);
  EXPECT_DOUBLE_EQ(*picked[2], 3.0);
  EXPECT_DOUBLE_EQ(*picked[3], 3.5);
  EXPECT_EQ(picked[0], own[0]);
  EXPECT_EQ(picked[4], own[4]);
  EXPECT_EQ(slot_caption(2, picked[2], app.picked_place()), "Pitch 3 start");
  EXPECT_EQ(slot_caption(3, picked[3], app.picked_place()), "Pitch 3 end");
  EXPECT_EQ(slot_caption(0, picked[0], app.picked_place()), "First clip start");

  // The picked pitch's frames have keys of their own: the middle clip's stay as they were.
  const FrameKey middle{2, app.preview_generation, 0};
  const FrameKey chosen = app.preview_key(2, 0);
  EXPECT_EQ(chosen.pitch, 3u);
  EXPECT_FALSE(chosen == middle);
  EXPECT_EQ(app.preview_key(0, 0).pitch, 0u);
  EXPECT_TRUE(app.in_flight.contains(chosen));
  EXPECT_TRUE(app.in_flight.contains(middle));
  ASSERT_TRUE(run_frames_until(app, [&] { return app.in_flight.empty() && app.pending_jobs.empty(); }));
  const auto own_frame = app.frame_cache.get(middle);
  const auto chosen_frame = app.frame_cache.get(chosen);
  ASSERT_TRUE(own_frame && *own_frame && chosen_frame && *chosen_frame);
  EXPECT_NE(**own_frame, **chosen_frame) << "the test pattern moves: 1.5 s and 3.0 s differ";

  // A pick past the list changes nothing; "Reset Previews" brings the middle clip back.
  app.pick_pitch(7);
  EXPECT_EQ(app.picked_pitch, 2u);
  app.reset_previews();
  EXPECT_FALSE(app.picked_pitch);
  EXPECT_EQ(app.preview_times(0), own);
  EXPECT_EQ(app.preview_key(2, 0).pitch, 0u);
}

TEST_F(PickedPitch, TheMotionIsReadOncePerSourceAndTimeline) {
  GuiApp app;
  app.source = dir_ / "game";
  load_now(app);
  ASSERT_FALSE(app.source_error) << *app.source_error;
  EXPECT_TRUE(app.reading_motion());
  const auto give_up = steady_clock::now() + minutes(1);
  while (app.reading_motion() && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(5));
    app.poll_motion_read();
  }
  ASSERT_TRUE(app.motion) << app.motion_error.value_or("still reading");
  EXPECT_EQ(app.motion->series.size(), 40u);  // 4 s in 0.1 s bins
  ASSERT_EQ(app.motion->frames.size(), 40u);  // 10 frames a second
  EXPECT_DOUBLE_EQ(app.motion->frames[20].time, 2.0);  // the second file's first, laid after the first

  // Another camera clock moves no file on the timeline: the reading stays.
  const auto read = app.motion;
  app.set_camera_clock(*CameraClock::parse("utc"));
  EXPECT_EQ(app.motion, read);
  EXPECT_FALSE(app.reading_motion());

  // A source that is gone takes its strip with it.
  app.source = dir_ / "nowhere";
  load_now(app);
  EXPECT_FALSE(app.motion);
  EXPECT_FALSE(app.reading_motion());
}

}  // namespace
}  // namespace tarnwick::gui
