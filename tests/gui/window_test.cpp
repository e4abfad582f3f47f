// The desktop program as a user sees it: a real window on a private Xvfb
// display, opened on a generated recording with clips from the real
// clip-data stand-in, checked through screenshots, driven with xdotool and
// closed at every stage of its work.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/env.h"
#include "support/loopback_service.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"
#include "tarnwick/platform/process.h"
#include "strip_checks.h"
#include "window_driver.h"
#include "window_game.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The command lines of running ffmpeg processes that name something under
/// `folder`: the test's own grabs and cuts, not those of tests running beside it.
std::vector<std::string> ffmpeg_using(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream file(entry.path() / "cmdline");
    std::vector<std::string> args;
    for (std::string arg; file && std::getline(file, arg, '\0');) args.push_back(arg);
    if (args.empty() || fs::path(args[0]).filename() != "ffmpeg") continue;
    if (std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.contains(folder.string()); })) {
      found.push_back(fmt::format("{}", fmt::join(args, " ")));
    }
  }
  return found;
}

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

class WindowClose : public Window, public ::testing::WithParamInterface<Stage> {};

// SIGTERM closes the window like its close button, at every stage: the
// program ends by itself with status 0, leaves no ffmpeg running and no
// half-written clip; a clip job that is running ends its cut as Ctrl-C ends
// a run, keeping the clips it saved.
TEST_P(WindowClose, EndsCleanlyOnSigterm) {
  const Stage stage = GetParam();
  XvfbDisplay display;
  ASSERT_TRUE(display.ready());
  const WindowGame game = make_window_game(temp.path());
  LoopbackService service(game.games);

  auto environment = window_environment(display.name());
  environment["TARNWICK_API_URL"] = service.url();
  const fs::path clips = temp / "clips";
  const fs::path log = temp / "tarnwick.log";
  std::vector<std::string> args;
  if (stage != Stage::Idle) args = {game.source.string(), "--output", clips.string(), "--game-pk", kGamePk};
  BackgroundProcess program(TARNWICK_PATH, args, environment, log);
  ScopedEnv on_display("DISPLAY", display.name());  // for xdotool

  switch (stage) {
    case Stage::Idle:
      ASSERT_TRUE(wait_for_window("Tarnwick", 60s)) << read_file(log);
      break;
    case Stage::PreviewsLoading:
      ASSERT_TRUE(wait_while_running(program, 60s, [&] { return !ffmpeg_using(game.source).empty(); }))
          << read_file(log);
      break;
    case Stage::ClipJob:
    case Stage::AllDone: {
      const std::vector<Patch> patches = wait_for_previews(display.name(), [&] { return program.running(); }, 90s);
      ASSERT_TRUE(program.running()) << read_file(log);
      expect_preview_grid(patches);
      ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);
      // "Clip!" is the first button of the bottom panel, 150x60 points at its
      // left; the job's first file shows that it started.
      ASSERT_TRUE(click_until("Tarnwick", 60, -40, 30s, [&] { return !files_under(clips).empty(); }))
          << read_file(log);
      // Cutting is quick here: the job is caught at its first file, whole or not.
      const bool reached = wait_while_running(program, 120s, [&] {
        return stage == Stage::AllDone ? read_file(log).contains("All done!") : !files_under(clips).empty();
      });
      ASSERT_TRUE(reached) << read_file(log);
      break;
    }
  }

  program.send_signal(SIGTERM);
  const std::optional<ChildExit> ended = program.wait_for(150s);
  ASSERT_TRUE(ended) << "still running after SIGTERM\n" << read_file(log);
  EXPECT_EQ(ended->code, 0) << read_file(log);
  EXPECT_EQ(ffmpeg_using(temp.path()), std::vector<std::string>{});
  if (stage == Stage::ClipJob) {
    // Whatever the job had saved when the window closed, whole clips of the game alone.
    for (const std::string& file : files_under(clips)) EXPECT_TRUE(kGameClips.contains(file)) << file;
  } else {
    const bool clipped = stage == Stage::AllDone;
    EXPECT_EQ(files_under(clips), clipped ? kGameClips : std::set<std::string>{}) << read_file(log);
    EXPECT_EQ(read_file(log).contains("All done!"), clipped) << read_file(log);
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, WindowClose,
                         ::testing::Values(Stage::Idle, Stage::PreviewsLoading, Stage::ClipJob, Stage::AllDone),
                         stage_name);

TEST_F(Window, FindOffsetLinesThePreviewsAndClipsUpWithThePitches) {
  XvfbDisplay display;
  ASSERT_TRUE(display.ready());
  ScopedEnv xdotool_display("DISPLAY", display.name());

  // The screenshot shows a longer game: thirty-odd pitches on the strip.
  const char* screenshot = std::getenv("TARNWICK_SCREENSHOT");
  const PitchGame game = make_pitch_game(temp.path(), screenshot ? 600.0 : 240.0);
  ASSERT_GT(game.pitches, 8u);
  LoopbackService service(game.window.games);
  auto environment = window_environment(display.name());
  environment["TARNWICK_API_URL"] = service.url();
  const auto log = temp / "tarnwick.log";
  const auto clips = temp / "clips";
  BackgroundProcess program(TARNWICK_PATH,
                            {game.window.source.string(), "--output", clips.string(), "--game-pk", kGamePk},
                            environment, log);

  // Three minutes off, the first pitch lies before the recording: its start
  // and end both show the very first frame.
  // The game's picture is grey.
  std::vector<Patch> patches =
      wait_for_previews(display.name(), [&] { return program.running(); }, 90s, any_picture_patches);
  ASSERT_TRUE(program.running()) << read_file(log);
  ASSERT_EQ(patches.size(), 6u) << read_file(log);
  const Screenshot before = take_screenshot(display.name());
  const std::vector<Patch> cells = in_slot_order(any_picture_patches(before));
  ASSERT_EQ(cells.size(), 6u);

  // "Find offset" is beside "Base (s)", beneath the slider.
  ASSERT_TRUE(click_in_window("Tarnwick", 272, 149));
  const std::optional<std::string> found = wait_for_log(log, "Offset found from the video: ", 120s);
  ASSERT_TRUE(found) << read_file(log);
  const double offset = std::stod(found->substr(std::string("Offset found from the video: ").size()));
  EXPECT_NEAR(offset, kPitchGameClockError, 0.5) << *found;

  // Every preview moves to another moment: the pitches, three minutes on.
  const auto all_moved = [&](const Screenshot& shot, const std::vector<Patch>& now) {
    if (now.size() != cells.size()) return false;
    for (std::size_t slot = 0; slot < cells.size(); ++slot) {
      if (changed_pixels(before, cells[slot], shot, now[slot]) < 20) return false;
    }
    return true;
  };
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  Screenshot shot;
  while (program.running() && std::chrono::steady_clock::now() < give_up) {
    shot = take_screenshot(display.name());
    patches = in_slot_order(any_picture_patches(shot));
    if (all_moved(shot, patches)) break;
    std::this_thread::sleep_for(250ms);
  }
  expect_preview_grid(patches);
  EXPECT_TRUE(all_moved(shot, patches));
  ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);
  if (screenshot) save_screenshot_png(display.name(), screenshot);  // how docs/screenshot.png is made

  // The strip with every pitch's band and the search's curve; a click on a
  // band shows that pitch in the middle previews.
  expect_strip_curve_and_pick(display.name(), [&] { return program.running(); });
  ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);

  // "Clip!" cuts on the base the search set: every clip shows its pitch.
  ASSERT_TRUE(click_in_window("Tarnwick", 60, -40));
  const std::optional<std::string> done = wait_for_log(log, "All done!", 180s);
  ASSERT_TRUE(done) << read_file(log);
  const double base = std::round(offset * 10.0) / 10.0;
  EXPECT_NE(read_file(log).find(fmt::format("(including calibration +{:.3f}s)", base)), std::string::npos)
      << read_file(log);
  const std::set<std::string> cut = files_under(clips);
  EXPECT_EQ(cut.size(), game.pitches) << read_file(log);
  for (const std::string& clip : cut) EXPECT_TRUE(clip_shows_pitch(clips / clip)) << clip;

  program.send_signal(SIGTERM);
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
