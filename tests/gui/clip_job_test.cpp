// The clip job as the window drives it: started by "Clip!", followed frame by frame
// until it is joined, with real ffmpeg cutting a generated recording.
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using namespace tarnwick::gui::testing;

class ClipJob : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording(dir_ / "game.mp4", 4.0);
    app_.source = dir_ / "game.mp4";
    app_.load_source();
    ASSERT_TRUE(app_.recording_start);
    app_.clips = {pitch("p-1", 1, 500ms, 1500ms), pitch("p-2", 2, 2000ms, 3000ms)};
    app_.loaded_game_pk = 745;
  }

  /// Runs frames until the job is back to idle; false if it never gets there.
  bool finish_job() {
    return run_frames_until(app_, [&] { return !app_.clipping; });
  }

  TempDir dir_;
  GuiApp app_;
};

TEST_F(ClipJob, RunsToIdleWithEveryClipOnDisk) {
  const std::filesystem::path output = dir_ / "out" / "clips";
  app_.output_dir = output;
  ASSERT_TRUE(app_.clip_enabled());
  app_.start_clipping();
  EXPECT_TRUE(app_.clipping);
  EXPECT_TRUE(app_.clip_job_running());
  EXPECT_TRUE(app_.clip_progress);
  EXPECT_TRUE(app_.clip_thread);
  EXPECT_TRUE(std::filesystem::is_directory(output)) << "created before the job starts";

  app_.poll_clip_progress();
  EXPECT_TRUE(app_.take_repaint_request()) << "a running job keeps the window drawing";
  ASSERT_TRUE(finish_job());

  EXPECT_FALSE(app_.clip_progress);
  EXPECT_FALSE(app_.clip_thread);
  EXPECT_FLOAT_EQ(app_.progress, 1.0f);
  EXPECT_FALSE(app_.clip_error);
  EXPECT_TRUE(std::filesystem::is_regular_file(clip_output_path(output, app_.clips[0], 0)));
  EXPECT_TRUE(std::filesystem::is_regular_file(clip_output_path(output, app_.clips[1], 1)));

  // Idle again: polling asks for nothing more.
  app_.take_repaint_request();
  app_.poll_clip_progress();
  EXPECT_FALSE(app_.take_repaint_request());
}

TEST_F(ClipJob, KeepClipsAlreadyCutKeepsThemAndAHeldFolderIsRefused) {
  namespace fs = std::filesystem;
  const fs::path output = dir_ / "clips";
  app_.output_dir = output;
  EXPECT_FALSE(app_.keep_earlier_clips) << "off until the user ticks it";
  app_.start_clipping();
  ASSERT_TRUE(finish_job());
  const fs::path first = clip_output_path(output, app_.clips[0], 0);
  const fs::path second = clip_output_path(output, app_.clips[1], 1);
  ASSERT_TRUE(fs::is_regular_file(second));
  fs::remove(first);
  const auto kept_time = fs::last_write_time(second);

  app_.keep_earlier_clips = true;
  app_.start_clipping();
  ASSERT_TRUE(finish_job());
  EXPECT_FALSE(app_.clip_error);
  EXPECT_TRUE(fs::is_regular_file(first)) << "cut again";
  EXPECT_EQ(fs::last_write_time(second), kept_time) << "kept as it was";

  // Another run writing into the folder holds its lock: this job does not start cutting.
  auto held = take_file_lock(output / ".tarnwick.lock");
  ASSERT_TRUE(held) << held.error().display();
  fs::remove(first);
  app_.start_clipping();
  ASSERT_TRUE(finish_job());
  ASSERT_TRUE(app_.clip_error);
  EXPECT_EQ(*app_.clip_error, "Clipping stopped: Another run is writing into " + path_text(output) + ": " +
                                  path_text(output / ".tarnwick.lock") + " is held by " + lock_holder_text());
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(ClipJob, EngineErrorIsShownUntilTheNextClip) {
  // A file where the output folder should be: the engine cannot create its inning folders.
  write_file(dir_ / "taken", "");
  app_.output_dir = dir_ / "taken";
  app_.start_clipping();
  ASSERT_TRUE(finish_job());
  ASSERT_TRUE(app_.clip_error);
  EXPECT_TRUE(app_.clip_error->starts_with("Clipping stopped: ")) << *app_.clip_error;
  EXPECT_GT(app_.clip_error->size(), std::string("Clipping stopped: ").size());
  EXPECT_FALSE(app_.clip_thread);

  app_.output_dir = dir_ / "out";
  app_.start_clipping();
  EXPECT_FALSE(app_.clip_error);
  ASSERT_TRUE(finish_job());
  EXPECT_FALSE(app_.clip_error);
}

TEST_F(ClipJob, CutsWithTheBasePlusTheSlider) {
  app_.output_dir = dir_ / "out";
  app_.set_calibration_base(0.5);
  app_.calibration_offset = -1;
  ::testing::internal::CaptureStdout();
  app_.start_clipping();
  const bool finished = finish_job();
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(finished);
  // The first pitch starts 0.5 s into the recording; half a second earlier is its start.
  EXPECT_NE(console.find("Sync offset: 0.000s (including calibration -0.500s)"), std::string::npos) << console;
}

TEST_F(ClipJob, ClosedProgressWithoutCompletionReturnsToIdle) {
  auto [sender, receiver] = make_channel<float>(std::nullopt);
  ASSERT_TRUE(sender.send(0.5f));
  app_.clip_progress = receiver;
  app_.clipping = true;

  // Still open: the job is merely slow.
  app_.poll_clip_progress();
  EXPECT_TRUE(app_.clipping);
  EXPECT_FLOAT_EQ(app_.progress, 0.5f);

  release(sender);
  app_.poll_clip_progress();
  EXPECT_FALSE(app_.clipping);
  EXPECT_FALSE(app_.clip_progress);
}

TEST_F(ClipJob, ShutdownWaitsForARunningJob) {
  const std::filesystem::path output = dir_ / "late";
  {
    GuiApp closing;
    closing.source = app_.source;
    closing.load_source();
    closing.clips = app_.clips;
    closing.loaded_game_pk = 745;
    closing.output_dir = output;
    closing.start_clipping();
    ASSERT_TRUE(closing.clipping);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(clip_output_path(output, app_.clips[0], 0)));
  EXPECT_TRUE(std::filesystem::is_regular_file(clip_output_path(output, app_.clips[1], 1)));
}

}  // namespace
}  // namespace tarnwick::gui
