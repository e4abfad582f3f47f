// The "Timeline" choice: a camera stopped for three seconds between two files.
// The previews and "Clip!" follow the chosen timeline. Real ffmpeg on a
// generated recording whose pictures run on with the wall clock.
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/temp_dir.h"
#include "tarnwick/media/frame_grab.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

class TimelineChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    // 17:10:03 for 2 s, then nothing until 17:10:08 for 2 s more: the second
    // file's first picture is the one the wall clock shows 5 s in.
    std::filesystem::create_directories(dir_ / "game");
    tarnwick::testing::make_video(dir_ / "game" / "1.mp4", {.seconds = 2.0});
    tarnwick::testing::make_video(dir_ / "game" / "2.mp4",
                                  {.seconds = 2.0, .picture_start = 5.0, .creation_time = "2024-04-07T17:10:08Z"});
    app_.source = dir_ / "game";
    load_now(app_);
    ASSERT_FALSE(app_.source_error) << *app_.source_error;
    app_.clips = {pitch("p-1", 1, 500ms, 1500ms), pitch("p-2", 2, 6000ms, 7000ms)};
    app_.loaded_game_pk = 745;
  }

  /// The PNG the previews show for `slot` at offset 0, once the workers answered.
  std::vector<std::uint8_t> preview(std::size_t slot) {
    const FrameKey key{slot, app_.preview_generation, 0};
    EXPECT_TRUE(run_frames_until(app_, [&] { return app_.frame_cache.contains(key); }));
    const auto frame = app_.frame_cache.get(key);
    return frame && *frame ? **frame : std::vector<std::uint8_t>{};
  }

  std::vector<std::uint8_t> grab(std::size_t file, double seek) {
    auto frame = extract_frame(grab_source(app_.recording->files, app_.recording->info, file), seek);
    EXPECT_TRUE(frame) << frame.error().display();
    return frame && *frame ? **frame : std::vector<std::uint8_t>{};
  }

  TempDir dir_;
  GuiApp app_;
};

TEST_F(TimelineChoice, PreviewsShowTheFramesOfTheChosenTimeline) {
  // End to end the recording is 4 s long and the second pitch lies past it.
  EXPECT_EQ(app_.preview_times(0)[4], 0.5);
  EXPECT_EQ(app_.file_starts(), (std::vector<double>{0.0, 2.0}));
  // Laid end to end, the gap is worth the line under the source that the command line's warning is.
  ASSERT_TRUE(app_.source_warning);
  EXPECT_NE(app_.source_warning->find("2.mp4 starts 3.000s after"), std::string::npos) << *app_.source_warning;

  app_.set_timeline(TimelineMode::CreationTimes);
  EXPECT_EQ(app_.file_starts(), (std::vector<double>{0.0, 5.0}));
  EXPECT_FALSE(app_.timeline_error());
  EXPECT_FALSE(app_.source_warning) << "each file lies at its own start: nothing to warn of";
  const PreviewTimes times = app_.preview_times(0);
  EXPECT_EQ(times[4], 6.0);
  EXPECT_EQ(times[5], 6.999);
  app_.request_previews(0);
  // The last clip's start is 1 s into the second file; the first clip's start is in the first.
  EXPECT_EQ(preview(4), grab(1, 1.0));
  EXPECT_EQ(preview(0), grab(0, 0.5));
  EXPECT_NE(grab(1, 1.0), grab(0, 1.0));

  // Back to end to end: the previews start over on the old timeline.
  const std::uint64_t generation = app_.preview_generation;
  app_.set_timeline(TimelineMode::EndToEnd);
  EXPECT_EQ(app_.preview_generation, generation + 1);
  EXPECT_EQ(app_.preview_times(0)[4], 0.5);
  EXPECT_TRUE(app_.source_warning);
}

TEST_F(TimelineChoice, ClipCutsOnTheChosenTimeline) {
  app_.set_timeline(TimelineMode::CreationTimes);
  app_.output_dir = dir_ / "clips";
  app_.start_clipping();
  ASSERT_TRUE(run_frames_until(app_, [&] { return !app_.clipping; }));
  EXPECT_FALSE(app_.clip_error);

  // Ten frames a second, each a key frame: the second pitch is the second file's frames from 1 s on.
  const std::filesystem::path second = clip_output_path(dir_ / "clips", app_.clips[1], 1);
  ASSERT_TRUE(std::filesystem::is_regular_file(second));
  const std::vector<std::string> source = tarnwick::testing::frame_hashes(dir_ / "game" / "2.mp4");
  ASSERT_EQ(source.size(), 20u);
  EXPECT_EQ(tarnwick::testing::frame_hashes(second), std::vector<std::string>(source.begin() + 10, source.end()));
}

TEST_F(TimelineChoice, FilesThatOverlapCannotBeLaidByCreationTimes) {
  // Chapters that both carry the first one's creation time.
  // The files are written anew only once the first load's motion read is done with them.
  wait_for_answer(app_, &GuiApp::poll_motion_read, &GuiApp::reading_motion);
  tarnwick::testing::make_video(dir_ / "game" / "1.mp4", {.seconds = 3.0});
  tarnwick::testing::make_video(dir_ / "game" / "2.mp4", {.seconds = 2.0, .picture_start = 3.0});
  load_now(app_);
  app_.output_dir = dir_ / "clips";
  ASSERT_TRUE(app_.clip_enabled());

  app_.set_timeline(TimelineMode::CreationTimes);
  ASSERT_TRUE(app_.timeline_error());
  EXPECT_NE(app_.timeline_error()->find("2.mp4 starts 3.000s before"), std::string::npos) << *app_.timeline_error();
  EXPECT_FALSE(app_.clip_enabled());
  EXPECT_FALSE(app_.preview_times(0)[0]);

  app_.set_timeline(TimelineMode::EndToEnd);
  EXPECT_FALSE(app_.timeline_error());
  EXPECT_TRUE(app_.clip_enabled());
}

}  // namespace
}  // namespace tarnwick::gui
