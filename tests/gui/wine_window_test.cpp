// tarnwick.exe as Windows users get it: run under wine from the distribution
// folder, in a wine prefix of its own on a private Xvfb display, opened with
// arguments on a generated recording served by the real stand-in service,
// then driven with xdotool (the folder picker, "Clip!") and closed the way
// Windows closes a program, with WM_CLOSE (taskkill without /F). A Linux program, run by the Windows suite,
// which names the distribution folder in TARNWICK_WINDOWS_DIST.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/env.h"
#include "support/loopback_service.h"
#include "support/temp_dir.h"
#include "support/window_driver.h"
#include "support/xvfb_display.h"
#include "tarnwick/process.h"
#include "window_game.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// How a Windows program under wine names a Linux path.
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

/// A wine prefix made for one test, on `display`, with the wine settings in
/// this process's environment so every wine command the test runs uses it.
/// Its wineserver, and every program still running in it, is stopped at the end.
class WinePrefix {
 public:
  WinePrefix(const fs::path& folder, const std::string& display)
      : prefix_("WINEPREFIX", folder.string()),
        debug_("WINEDEBUG", "-all"),
        // No Mono or Gecko: wine would offer to fetch them.
        overrides_("WINEDLLOVERRIDES", "mscoree,mshtml="),
        display_("DISPLAY", display),
        // wine hands wmain the command line in UTF-16 only with a UTF-8 locale.
        locale_("LANG", "C.UTF-8"),
        search_("WINEPATH", std::nullopt),
        tools_("FFMPEG_PATH", std::nullopt) {
    auto booted = run_captured("wineboot", {"-i"});
    ready_ = booted && booted->status.success();
  }
  ~WinePrefix() { (void)run_captured("wineserver", {"-k"}); }
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  bool ready() const { return ready_; }

 private:
  ScopedEnv prefix_, debug_, overrides_, display_, locale_, search_, tools_;
  bool ready_ = false;
};

/// Programs whose executable lies in `folder`, as wine shows them to Linux.
std::vector<std::string> programs_running_from(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream file(entry.path() / "cmdline");
    std::string first;
    if (file && std::getline(file, first, '\0') && first.starts_with(folder.string() + "/")) {
      found.push_back(first);
    }
  }
  return found;
}

/// The clips under `output`, relative to it; half-written ones included.
std::set<std::string> files_under(const fs::path& output) {
  std::set<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(output, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file()) found.insert(fs::relative(it->path(), output).string());
  }
  return found;
}

TEST(WineWindow, OpensWithArgumentsClipsAndClosesOnWmClose) {
  const char* dist_setting = std::getenv("TARNWICK_WINDOWS_DIST");
  ASSERT_NE(dist_setting, nullptr) << "TARNWICK_WINDOWS_DIST names the distribution folder";
  const fs::path dist = fs::canonical(dist_setting);
  ASSERT_TRUE(fs::is_regular_file(dist / "tarnwick.exe")) << dist;

  XvfbDisplay display;
  ASSERT_TRUE(display.ready());
  TempDir temp;
  WinePrefix wine(temp / "wine", display.name());
  ASSERT_TRUE(wine.ready()) << "wineboot failed";

  const WindowGame game = make_window_game(temp.path());
  LoopbackService service(game.games);
  const fs::path clips = temp / "clips";
  const fs::path log = temp / "tarnwick.log";
  BackgroundProcess program("wine",
                            {(dist / "tarnwick.exe").string(), windows_path(game.source), "--output",
                             windows_path(clips), "--game-pk", kGamePk},
                            {{"TARNWICK_API_URL", service.url()}}, log);

  // The previews come from the bundled ffmpeg.exe, reading the accented folder.
  const std::vector<Patch> patches = wait_for_previews(display.name(), [&] { return program.running(); }, 180s);
  ASSERT_TRUE(program.running()) << read_file(log);
  expect_preview_grid(patches);
  ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);
  if (const char* keep = std::getenv("TARNWICK_SCREENSHOT")) {
    save_screenshot_png(display.name(), keep);  // how docs/screenshot-windows.png is made
  }

  // "Output Dir" opens Windows' folder picker ("Select Folder" in wine): a
  // folder typed into it becomes the output, and cancelling it afterwards
  // changes nothing.
  const fs::path picked = temp / "picked";
  fs::create_directories(picked);
  for (const bool cancel : {false, true}) {
    ASSERT_TRUE(click_in_window("Tarnwick", 50, 45));
    ASSERT_TRUE(wait_for_window("Select Folder", 30s)) << read_file(log);
    if (cancel) {
      ASSERT_TRUE(click_in_window("Select Folder", -40, -16));  // "Cancel"
    } else {
      ASSERT_TRUE(click_in_window("Select Folder", 516, -43));  // the name field
      ASSERT_TRUE(type_text(windows_path(picked)));
    }
    ASSERT_TRUE(wait_for_window_gone("Select Folder", 30s));
  }

  // "Clip!" is the first button of the bottom panel, 150x60 points at its left.
  ASSERT_TRUE(click_in_window("Tarnwick", 60, -40));
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  while (program.running() && std::chrono::steady_clock::now() < give_up) {
    const std::set<std::string> files = files_under(picked);
    if (std::any_of(files.begin(), files.end(), [](const std::string& f) { return !f.ends_with(".partial.mp4"); })) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(files_under(picked).empty()) << "no clip appeared after \"Clip!\"\n" << read_file(log);

  // WM_CLOSE as soon as the first clip is there: the program waits for the
  // clip job to finish before it ends, so every clip is whole.
  auto close = run_captured("wine", {"taskkill", "/IM", "tarnwick.exe"});
  ASSERT_TRUE(close && close->status.success()) << (close ? close->out + close->err : close.error().display());
  const std::optional<ChildExit> ended = program.wait_for(180s);
  ASSERT_TRUE(ended) << "still running after WM_CLOSE\n" << read_file(log);
  EXPECT_EQ(ended->code, 0) << read_file(log);
  EXPECT_EQ(files_under(clips), std::set<std::string>{}) << "the folder given before the pick was used";
  EXPECT_EQ(files_under(picked), (std::set<std::string>{"inning_1/0_Pena1_Ball_a1.mp4",
                                                       "inning_1/1_odegard2_Strike_b2.mp4",
                                                       "inning_2/2_Nowak1_In-play_c3.mp4"}))
      << read_file(log);
  EXPECT_NE(read_file(log).find("All done!"), std::string::npos) << read_file(log);
  // Neither the program nor a preview's ffmpeg.exe outlives the window.
  EXPECT_EQ(programs_running_from(dist), std::vector<std::string>{});
}

TEST(WineWindow, FindsTheOffsetWhenOpenedWithAutoAndClipsThePitches) {
  const char* dist_setting = std::getenv("TARNWICK_WINDOWS_DIST");
  ASSERT_NE(dist_setting, nullptr) << "TARNWICK_WINDOWS_DIST names the distribution folder";
  const fs::path dist = fs::canonical(dist_setting);

  XvfbDisplay display;
  ASSERT_TRUE(display.ready());
  TempDir temp;
  WinePrefix wine(temp / "wine", display.name());
  ASSERT_TRUE(wine.ready()) << "wineboot failed";

  const PitchGame game = make_pitch_game(temp.path());
  ASSERT_GT(game.pitches, 8u);
  LoopbackService service(game.window.games);
  const fs::path clips = temp / "clips";
  const fs::path log = temp / "tarnwick.log";
  BackgroundProcess program("wine",
                            {(dist / "tarnwick.exe").string(), windows_path(game.window.source), "--output",
                             windows_path(clips), "--game-pk", kGamePk, "--calibration-offset", "auto"},
                            {{"TARNWICK_API_URL", service.url()}}, log);

  // The search starts by itself once the source is loaded and the clips are fetched.
  const std::string found_line = "Offset found from the video: ";
  const auto give_up = std::chrono::steady_clock::now() + 240s;
  while (program.running() && read_file(log).find(found_line) == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(250ms);
  }
  const std::string console = read_file(log);
  const auto at = console.find(found_line);
  ASSERT_NE(at, std::string::npos) << console;
  const double offset = std::stod(console.substr(at + found_line.size()));
  EXPECT_NEAR(offset, kPitchGameClockError, 0.5) << console;

  const std::vector<Patch> patches =
      wait_for_previews(display.name(), [&] { return program.running(); }, 180s, any_picture_patches);
  ASSERT_EQ(patches.size(), 6u) << read_file(log);
  expect_preview_grid(patches);

  // "Clip!" cuts on the found base: every clip shows its pitch.
  ASSERT_TRUE(click_in_window("Tarnwick", 60, -40));
  const auto clipping_limit = std::chrono::steady_clock::now() + 300s;
  while (program.running() && read_file(log).find("All done!") == std::string::npos &&
         std::chrono::steady_clock::now() < clipping_limit) {
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_NE(read_file(log).find("All done!"), std::string::npos) << read_file(log);
  EXPECT_NE(read_file(log).find(fmt::format("(including calibration +{:.3f}s)", std::round(offset * 10.0) / 10.0)),
            std::string::npos)
      << read_file(log);
  std::size_t cut = 0;
  for (const std::string& file : files_under(clips)) {
    ++cut;
    EXPECT_TRUE(clip_shows_pitch(clips / file)) << file;
  }
  EXPECT_EQ(cut, game.pitches) << read_file(log);

  auto close = run_captured("wine", {"taskkill", "/IM", "tarnwick.exe"});
  ASSERT_TRUE(close && close->status.success());
  const std::optional<ChildExit> ended = program.wait_for(180s);
  ASSERT_TRUE(ended) << "still running after WM_CLOSE\n" << read_file(log);
  EXPECT_EQ(ended->code, 0) << read_file(log);
}

}  // namespace
}  // namespace tarnwick::testing
