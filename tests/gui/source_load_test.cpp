// Loading a source in the background: while ffprobe reads the files the
// window goes on drawing with the load shown under way, and another pick
// waits for it rather than starting a second probe.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using tarnwick::testing::write_script;
using namespace tarnwick::gui::testing;

// Not under wine: the held probe is a shell script standing in for ffprobe.
#ifndef _WIN32

TEST(SourceLoad, TheWindowKeepsDrawingWhileTheFilesAreProbed) {
  namespace fs = std::filesystem;
  TempDir dir;
  make_recording(dir / "game.mp4", 2.0);
  const fs::path hold = dir / "hold", held = dir / "held", calls = dir / "calls.log";
  // Every probe is logged; while `hold` exists it says so in `held` and waits.
  write_script(dir / "tools" / "ffprobe", "echo probe >> '" + path_text(calls) + "'\n"
                                          "if [ -e '" + path_text(hold) + "' ]; then\n"
                                          "  : > '" + path_text(held) + "'\n"
                                          "  while [ -e '" + path_text(hold) + "' ]; do sleep 0.05; done\n"
                                          "fi\n"
                                          "exec '" + real_tool("ffprobe") + "' \"$@\"\n");
  fs::create_symlink(real_tool("ffmpeg"), dir / "tools" / "ffmpeg");
  tarnwick::testing::ScopedEnv tools{"FFMPEG_PATH", path_text(dir / "tools")};
  write_file(hold, "");

  GuiApp app;
  app.source = dir / "game.mp4";
  app.load_source();
  EXPECT_TRUE(app.loading_source()) << "the pick returns at once";
  // The frames go on while the probe is held.
  ASSERT_TRUE(run_frames_until(app, [&] { return fs::exists(held); }));
  for (int frame = 0; frame < 20; ++frame) {
    app.step();
    ASSERT_TRUE(app.loading_source());
    EXPECT_TRUE(app.take_repaint_request()) << "the spinner keeps the window drawing";
  }
  EXPECT_FALSE(app.recording);
  app.load_source();  // a second pick while the first is read

  fs::remove(hold);
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.loading_source(); }));
  ASSERT_TRUE(app.recording) << app.source_error.value_or("");
  EXPECT_EQ(app.input_files().size(), 1u);
  EXPECT_EQ(tarnwick::testing::read_file(calls), "probe\n") << "one probe, for the first pick";
}

#endif

}  // namespace
}  // namespace tarnwick::gui
