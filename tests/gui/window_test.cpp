// The desktop program as a user sees it: a real window on a private Xvfb
// display, opened on a generated recording with clips from the real
// clip-data stand-in, checked through screenshots.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/loopback_service.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"
#include "tarnwick/process.h"
#include "window_game.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

class Window : public ::testing::Test {
 protected:
  std::map<std::string, std::string> window_environment(const std::string& display) const {
    return {{"DISPLAY", display},
            {"GSETTINGS_BACKEND", "memory"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"NO_AT_BRIDGE", "1"}};
  }

  TempDir temp;
};

TEST_F(Window, OpensWithArgumentsDrawsSixPreviewsAndClosesOnSigterm) {
  XvfbDisplay display;
  ASSERT_TRUE(display.ready());

  const WindowGame game = make_window_game(temp.path());
  LoopbackService service(game.games);

  auto environment = window_environment(display.name());
  environment["TARNWICK_API_URL"] = service.url();
  const auto log = temp / "tarnwick.log";
  BackgroundProcess program(TARNWICK_PATH,
                            {game.source.string(), "--output", (temp / "clips").string(), "--game-pk", kGamePk},
                            environment, log);

  std::vector<Patch> patches = wait_for_previews(display.name(), [&] { return program.running(); }, 90s);
  ASSERT_TRUE(program.running()) << read_file(log);
  expect_preview_grid(patches);
  ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);
  if (const char* keep = std::getenv("TARNWICK_SCREENSHOT")) {
    save_screenshot_png(display.name(), keep);  // how docs/screenshot.png is made
  }

  // SIGTERM closes the window like its close button: the window goes at once,
  // and the program ends once the preview workers have finished the frames
  // still queued (at most 64).
  program.send_signal(SIGTERM);
  const auto window_deadline = std::chrono::steady_clock::now() + 30s;
  while (program.running() && !patches.empty() && std::chrono::steady_clock::now() < window_deadline) {
    std::this_thread::sleep_for(100ms);
    patches = picture_patches(take_screenshot(display.name()));
  }
  EXPECT_TRUE(patches.empty()) << "the window stayed open after SIGTERM";
  const std::optional<ChildExit> ended = program.wait_for(150s);
  ASSERT_TRUE(ended) << "still running after SIGTERM";
  EXPECT_EQ(ended->code, 0) << read_file(log);
}

TEST_F(Window, WithoutADisplayReportsTheErrorAndExitsWithOne) {
  // Nothing listens on this display: the window cannot be created.
  auto environment = window_environment(":9999");
  const auto log = temp / "tarnwick.log";
  BackgroundProcess program(TARNWICK_PATH, {}, environment, log);
  const std::optional<ChildExit> ended = program.wait_for(60s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->code, 1);
  EXPECT_TRUE(read_file(log).starts_with("Error: ")) << read_file(log);
}

TEST_F(Window, MalformedArgumentsEndWithTheUsageAndStatusTwo) {
  // Arguments are read before any window opens, so no display is needed.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--calibration-offset", "soon"},
      {"--calibration-offset=21600.5"},
      {"--calibration-offset", "nan"},
      {"--game-pk", "many"},
      {"one", "two"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(words.front());
    auto ran = run_captured(TARNWICK_PATH, words);
    ASSERT_TRUE(ran) << ran.error().display();
    EXPECT_EQ(ran->status.code, 2) << ran->err;
    EXPECT_TRUE(ran->err.starts_with("error: ")) << ran->err;
    EXPECT_NE(ran->err.find("\nUsage: tarnwick [OPTIONS] [SOURCE]\n"), std::string::npos) << ran->err;
    EXPECT_EQ(ran->out, "");
  }
  auto bad_offset = run_captured(TARNWICK_PATH, {"--calibration-offset", "soon"});
  ASSERT_TRUE(bad_offset);
  EXPECT_NE(bad_offset->err.find("must be auto or a number of seconds from -21600 to 21600"), std::string::npos)
      << bad_offset->err;

  // Asking for help is no mistake.
  auto help = run_captured(TARNWICK_PATH, {"--help"});
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status.code, 0);
  EXPECT_NE(help->out.find("--calibration-offset"), std::string::npos) << help->out;
}

}  // namespace
}  // namespace tarnwick::testing
