// The clip job as the window drives it: started by "Clip!", followed frame by frame
// until it is joined, with real ffmpeg cutting a generated recording.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/run_folder.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using tarnwick::testing::write_script;
using namespace tarnwick::gui::testing;

class ClipJob : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording(dir_ / "game.mp4", 4.0);
    app_.source = dir_ / "game.mp4";
    load_now(app_);
    ASSERT_TRUE(app_.recording_start());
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

// Not under wine: the held cut is a shell script standing in for ffmpeg, and
// the bundled ffmpeg.exe cannot be made to hang in the middle of one clip.
// Closing during a job under wine is the ClipJob stage of wine_window_test.
#ifndef _WIN32

/// Every file under `folder` but the run's lock, settings and playlist and the clip sheet, relative to it.
std::set<std::string> files_under(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = path_text(std::filesystem::relative(entry.path(), folder));
    if (entry.is_regular_file() && !tarnwick::testing::beside_the_clips(name)) names.insert(name);
  }
  return names;
}

// Three pitches, the second's cut held by an ffmpeg that writes half a file and
// hangs while `hold_` exists, as on a stalled disk; every other run is real ffmpeg.
class ClipJobStop : public ::testing::Test {
 protected:
  ClipJobStop() {
    namespace fs = std::filesystem;
    make_recording(dir_ / "game.mp4", 4.0);
    clips_ = {pitch("p-1", 1, 500ms, 1500ms), pitch("p-2", 1, 1500ms, 2500ms), pitch("p-3", 2, 2500ms, 3500ms)};
    const fs::path held_cut = partial_path(clip_output_path(output_, clips_[1], 1));
    write_script(dir_ / "tools" / "ffmpeg", "for last; do :; done\n"
                                            "if [ \"$last\" = '" + path_text(held_cut) + "' ] && [ -e '" +
                                                path_text(hold_) + "' ]; then\n"
                                            "  printf '\\000\\000\\000\\100mdat' > \"$last\"\n"
                                            "  : > '" + path_text(held_) + "'\n"
                                            "  exec sleep 60\n"
                                            "fi\n"
                                            "exec '" + real_tool("ffmpeg") + "' \"$@\"\n");
    fs::create_symlink(real_tool("ffprobe"), dir_ / "tools" / "ffprobe");
    write_file(hold_, "");
  }

  /// The game loaded and its clips there, with the output folder chosen.
  void open(GuiApp& app) {
    app.source = dir_ / "game.mp4";
    load_now(app);
    ASSERT_TRUE(app.recording_start());
    app.clips = clips_;
    app.loaded_game_pk = 745;
    app.output_dir = output_;
  }

  std::filesystem::path clip(std::size_t k) const {
    return std::filesystem::relative(clip_output_path(output_, clips_[k], k), output_);
  }

  TempDir dir_;
  std::filesystem::path output_ = dir_ / "clips";
  std::filesystem::path hold_ = dir_ / "hold";
  std::filesystem::path held_ = dir_ / "held";  ///< there once the second cut hangs
  std::vector<ApiClip> clips_;
  tarnwick::testing::ScopedEnv tools_{"FFMPEG_PATH", path_text(dir_ / "tools")};
};

TEST_F(ClipJobStop, StopEndsTheRunningCutAndKeepClipsGoesOnFromThere) {
  namespace fs = std::filesystem;
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(open(app));
  app.stop_clipping();
  EXPECT_FALSE(app.stopping_clips()) << "nothing to stop yet";
  app.start_clipping();
  ASSERT_TRUE(run_frames_until(app, [&] { return fs::exists(held_); }));
  app.stop_clipping();
  EXPECT_TRUE(app.stopping_clips());
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  EXPECT_FALSE(app.clip_error) << *app.clip_error;
  ASSERT_TRUE(app.clip_stopped) << "the window says the job was stopped";
  EXPECT_EQ(*app.clip_stopped, "Stopped: 1 clips saved in " + path_text(output_));
  EXPECT_FALSE(app.stopping_clips());
  // The first clip is whole, the held one's partial file is gone, the third never began.
  EXPECT_EQ(files_under(output_), std::set<std::string>{path_text(clip(0))});
  const auto saved_time = fs::last_write_time(output_ / clip(0));

  fs::remove(hold_);
  app.keep_earlier_clips = true;
  app.start_clipping();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  EXPECT_FALSE(app.clip_error) << *app.clip_error;
  EXPECT_FALSE(app.clip_stopped) << "a job that ran to its end";
  EXPECT_EQ(files_under(output_), (std::set<std::string>{path_text(clip(0)), path_text(clip(1)), path_text(clip(2))}));
  EXPECT_EQ(fs::last_write_time(output_ / clip(0)), saved_time) << "kept, not cut again";
}

TEST_F(ClipJobStop, ClosingDuringAJobEndsItsCutAndKeepsTheSavedClips) {
  namespace fs = std::filesystem;
  {
    GuiApp closing;
    ASSERT_NO_FATAL_FAILURE(open(closing));
    closing.start_clipping();
    ASSERT_TRUE(run_frames_until(closing, [&] { return fs::exists(held_); }));
  }
  // Nothing partial is left, and the job did not go on to the last clip.
  EXPECT_EQ(files_under(output_), std::set<std::string>{path_text(clip(0))});
}

#endif

}  // namespace
}  // namespace tarnwick::gui
