// The line beside the source when the pitches miss the recording at the
// offset the previews show, what "Clip!" then says, and a file the camera
// never finished named with its cause.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

/// `app` with a recording of four seconds in `dir` loaded.
void load_four_seconds(GuiApp& app, const TempDir& dir) {
  make_recording(dir / "game.mp4", 4.0);
  app.source = dir / "game.mp4";
  load_now(app);
  ASSERT_TRUE(app.recording) << app.source_error.value_or("");
}

TEST(CoverageLine, NoneInsideIsSaidBesideTheSourceAndByClip) {
  TempDir dir;
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(load_four_seconds(app, dir));
  app.clips = {pitch("p-1", 1, 500ms, 1500ms), pitch("p-2", 2, 2000ms, 3000ms), pitch("p-3", 2, 9000ms, 9500ms)};
  app.loaded_game_pk = 745;
  EXPECT_EQ(app.coverage_line(), std::nullopt) << "two of three inside";

  app.calibration_offset = 2;  // p-1 alone still meets the four seconds
  EXPECT_EQ(app.coverage_line(), "Warning: only 1 of 3 pitches fall inside the recording (it runs 2024-04-07 "
                                 "21:10:03 to 21:10:07 UTC (from " + path_text(dir / "game.mp4") +
                                     "'s creation time), the pitches 2024-04-07 21:10:03.500 to 21:10:12.500 UTC "
                                     "with a calibration offset of +2.000s)");

  app.calibration_offset = 10;
  const std::string spans = "it runs 2024-04-07 21:10:03 to 21:10:07 UTC (from " + path_text(dir / "game.mp4") +
                            "'s creation time), the pitches 2024-04-07 21:10:03.500 to 21:10:12.500 UTC with a "
                            "calibration offset of +10.000s";
  EXPECT_EQ(app.coverage_line(), "No pitch falls inside the recording, so \"Clip!\" has nothing to cut: " + spans);

  // "Clip!" says the same and cuts nothing.
  app.output_dir = dir / "clips";
  ASSERT_TRUE(app.clip_enabled());
  app.start_clipping();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  EXPECT_EQ(app.clip_error, "Clipping stopped: no pitch falls inside the recording: " + spans +
                                "; check the Game PK, the recording start or the camera clock");
  EXPECT_FALSE(std::filesystem::exists(dir / "clips" / "inning_1"));

  // "Export…" too: no empty timeline passes for one.
  app.start_export();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.export_job.running(); }));
  EXPECT_TRUE(app.export_job.failed);
  EXPECT_EQ(app.export_job.outcome, "Export failed: no pitch falls inside the recording: " + spans +
                                        "; check the Game PK, the recording start or the camera clock");
  EXPECT_FALSE(std::filesystem::exists(dir / "clips" / "timeline.xml"));
}

TEST(CoverageLine, FindOffsetRefusesPitchesBeyondTheSearchsReachAtOnce) {
  TempDir dir;
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(load_four_seconds(app, dir));
  // Seven hours on: no offset the search tries brings one inside.
  app.clips = {pitch("p-1", 1, hours(7), hours(7) + 1s)};
  ASSERT_TRUE(app.find_offset_enabled());
  app.start_offset_search();
  EXPECT_FALSE(app.finding_offset()) << "no frames are read for it";
  ASSERT_TRUE(app.offset_error);
  EXPECT_TRUE(app.offset_error->starts_with(
      "no pitch falls inside the recording at any calibration offset the search tries (±6 h): it runs "))
      << *app.offset_error;

  // Within reach the search runs as before.
  app.clips = {pitch("p-1", 1, hours(5), hours(5) + 1s)};
  app.start_offset_search();
  EXPECT_TRUE(app.finding_offset());
}

TEST(CoverageLine, AFileTheCameraNeverFinishedIsNamedUnderTheSource) {
  TempDir dir;
  make_recording(dir / "game.mp4", 2.0);
  const std::string whole = tarnwick::testing::read_file(dir / "game.mp4");
  ASSERT_NE(whole.rfind("moov"), std::string::npos);
  std::filesystem::resize_file(dir / "game.mp4", whole.rfind("moov") - 4);
  GuiApp app;
  app.source = dir / "game.mp4";
  load_now(app);
  EXPECT_FALSE(app.recording);
  EXPECT_EQ(app.source_error, "probe of " + path_text(dir / "game.mp4") +
                                  ": ffprobe failed (code Some(1)): moov atom not found: the camera did not finish "
                                  "this file; leave it out of the folder, or repair it first");
}

}  // namespace
}  // namespace tarnwick::gui
