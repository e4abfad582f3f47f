// "Open clip sheet": a finished clip job leaves the page it wrote for the
// window to open, a failed one none, even where an earlier run's page is; opening hands it to the
// system's browser (a stand-in xdg-open here, which writes down its argument).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tarnwick::gui::testing;

TEST(ClipSheetLink, AFinishedJobOffersItsPageAndTheNextJobForgetsIt) {
  tarnwick::testing::TempDir dir;
  make_recording(dir / "game.mp4", 4.0);
  GuiApp app;
  app.source = dir / "game.mp4";
  load_now(app);
  ASSERT_TRUE(app.recording_start());
  app.clips = {pitch("p-1", 1, 500ms, 1500ms), pitch("p-2", 2, 2000ms, 3000ms)};
  app.loaded_game_pk = 745;
  app.output_dir = dir / "clips";
  app.start_clipping();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  ASSERT_TRUE(app.clip_sheet);
  EXPECT_EQ(*app.clip_sheet, dir / "clips" / "index.html");
  EXPECT_TRUE(fs::is_regular_file(*app.clip_sheet));
  EXPECT_TRUE(fs::is_regular_file(dir / "clips" / "thumbs" / "0_Batter1_Ball_p-1.jpg"));

#ifndef _WIN32
  tarnwick::testing::write_script(dir / "bin" / "xdg-open",
                                  "printf '%s\\n' \"$1\" > '" + path_text(dir / "asked.partial") + "'\n"
                                  "mv '" + path_text(dir / "asked.partial") + "' '" + path_text(dir / "asked") + "'\n");
  tarnwick::testing::ScopedEnv path("PATH", path_text(dir / "bin") + ":" +
                                                environment_variable("PATH").value_or("/usr/bin:/bin"));
  app.open_clip_sheet();
  EXPECT_FALSE(app.clip_error);
  // xdg-open runs in the background: its record appears once it has run.
  tarnwick::testing::wait_until([&] { return fs::exists(dir / "asked"); });
  EXPECT_EQ(tarnwick::testing::read_file(dir / "asked"), path_text(dir / "clips" / "index.html") + "\n");
#endif

  // A job the engine gives up on leaves no page to open, though the folder
  // still holds the last run's: no pitch falls inside at this offset.
  app.calibration_offset = 10;
  app.start_clipping();
  EXPECT_FALSE(app.clip_sheet);
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  EXPECT_TRUE(app.clip_error);
  EXPECT_TRUE(fs::is_regular_file(dir / "clips" / "index.html"));
  EXPECT_FALSE(app.clip_sheet);
}

}  // namespace
}  // namespace tarnwick::gui
