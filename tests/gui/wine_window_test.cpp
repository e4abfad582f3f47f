// tarnwick.exe as Windows users get it: run under wine from the distribution
// folder, in a wine prefix of its own on a private Xvfb display, opened with
// arguments on a generated recording served by the real stand-in service,
// driven with xdotool (the folder picker, "Clip!") and closed the way Windows
// closes a program, with WM_CLOSE (taskkill without /F), at every stage of its
// work, and opened with --calibration-offset auto on a game whose camera clock
// is three minutes off, where it shows the motion strip and the search's curve
// and a click on a band picks that pitch. A Linux program, run by the Windows suite, which names the
// distribution folder in TARNWICK_WINDOWS_DIST.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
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

/// How a Windows program under wine names a Linux path.
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

/// A wine prefix made afresh for one run of the tests, on `display`, with the
/// wine settings in this process's environment so every wine command the tests
/// run uses it. Its wineserver, and every program still running in it, is
/// stopped at the end.
class WinePrefix {
 public:
  WinePrefix(const fs::path& folder, const std::string& display)
      : folder_(folder.string()),
        prefix_("WINEPREFIX", folder.string()),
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

  /// Programs of this prefix whose executable lies in `folder`. wine shows
  /// Linux the program it was asked to start by its Linux path, and the
  /// programs those start by their Windows path.
  std::vector<std::string> programs_running_from(const fs::path& folder) const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      std::ifstream environment(entry.path() / "environ");
      bool ours = false;
      for (std::string line; !ours && std::getline(environment, line, '\0');) ours = line == "WINEPREFIX=" + folder_;
      std::ifstream command(entry.path() / "cmdline");
      std::string first;
      if (ours && std::getline(command, first, '\0') &&
          (first.starts_with(folder.string() + "/") || first.starts_with(windows_path(folder) + "\\"))) {
        found.push_back(first);
      }
    }
    return found;
  }

 private:
  std::string folder_;
  ScopedEnv prefix_, debug_, overrides_, display_, locale_, search_, tools_;
  bool ready_ = false;
};

/// One display, wine prefix, game and stand-in service for every stage: a
/// prefix takes longer to make than most stages take to run.
struct WineSession {
  WineSession() : wine(temp / "wine", display.name()), game(make_window_game(temp.path())), service(game.games) {}

  XvfbDisplay display;
  TempDir temp;
  WinePrefix wine;
  WindowGame game;
  LoopbackService service;
};

class WineWindowClose : public ::testing::TestWithParam<Stage> {
 protected:
  static void SetUpTestSuite() { session_ = std::make_unique<WineSession>(); }
  static void TearDownTestSuite() { session_.reset(); }

  void SetUp() override {
    const char* dist_setting = std::getenv("TARNWICK_WINDOWS_DIST");
    ASSERT_NE(dist_setting, nullptr) << "TARNWICK_WINDOWS_DIST names the distribution folder";
    dist_ = fs::canonical(dist_setting);
    ASSERT_TRUE(fs::is_regular_file(dist_ / "tarnwick.exe")) << dist_;
    ASSERT_TRUE(session_->display.ready());
    ASSERT_TRUE(session_->wine.ready()) << "wineboot failed";
  }

  void TearDown() override {
    // Every program of the prefix, wine's desktop included, has ended before
    // the next stage starts one: a program that starts while the desktop is
    // going away can hang. A stage that failed may have left one behind.
    auto ended = run_captured("timeout", {"60", "wineserver", "-w"});
    if (!ended || !ended->status.success()) (void)run_captured("wineserver", {"-k"});
  }

  static std::unique_ptr<WineSession> session_;
  fs::path dist_;
  TempDir temp_;
};

std::unique_ptr<WineSession> WineWindowClose::session_;

// Closed the way Windows closes a program, with WM_CLOSE (taskkill without
// /F), at every stage, the program ends by itself with status 0 and without
// a fault, leaves no ffmpeg.exe running and no half-written clip: a clip job
// that is running ends its cut as Ctrl-C ends a run, keeping the clips it saved.
TEST_P(WineWindowClose, EndsCleanlyOnWmClose) {
  const Stage stage = GetParam();
  const WindowGame& game = session_->game;
  const fs::path clips = temp_ / "clips";
  const fs::path picked = temp_ / "picked";
  const fs::path log = temp_ / "tarnwick.log";
  std::vector<std::string> args{(dist_ / "tarnwick.exe").string()};
  if (stage != Stage::Idle) {
    args.insert(args.end(), {windows_path(game.source), "--output", windows_path(clips), "--game-pk", kGamePk});
  }
  BackgroundProcess program("wine", args, {{"TARNWICK_API_URL", session_->service.url()}}, log);

  const auto preview_grab_running = [&] {
    const std::vector<std::string> programs = session_->wine.programs_running_from(dist_);
    return std::any_of(programs.begin(), programs.end(),
                       [](const std::string& p) { return p.ends_with("ffmpeg.exe"); });
  };
  switch (stage) {
    case Stage::Idle:
      ASSERT_TRUE(wait_for_window("Tarnwick", 60s)) << read_file(log);
      break;
    case Stage::PreviewsLoading:
      // The previews are asked for before the first frame, so the window is
      // there once the first grab runs.
      ASSERT_TRUE(wait_while_running(program, 120s, preview_grab_running)) << read_file(log);
      break;
    case Stage::ClipJob:
    case Stage::AllDone: {
      // The previews come from the bundled ffmpeg.exe, reading the accented folder.
      const std::vector<Patch> patches =
          wait_for_previews(session_->display.name(), [&] { return program.running(); }, 180s);
      ASSERT_TRUE(program.running()) << read_file(log);
      expect_preview_grid(patches);
      ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);
      if (stage == Stage::ClipJob) {
        if (const char* keep = std::getenv("TARNWICK_SCREENSHOT")) {
          save_screenshot_png(session_->display.name(), keep);  // how docs/screenshot-windows.png is made
        }
        // "Output Dir" opens Windows' folder picker ("Select Folder" in wine):
        // a folder typed into it becomes the output, and cancelling it
        // afterwards changes nothing.
        fs::create_directories(picked);
        for (const bool cancel : {false, true}) {
          const auto picker_shown = [] { return wait_for_window("Select Folder", 0s).has_value(); };
          ASSERT_TRUE(click_until("Tarnwick", 50, 45, 20s, picker_shown)) << read_file(log);
          if (cancel) {
            ASSERT_TRUE(click_in_window("Select Folder", -40, -16));  // "Cancel"
          } else {
            ASSERT_TRUE(click_in_window("Select Folder", 516, -43));  // the name field
            ASSERT_TRUE(type_text(windows_path(picked)));
          }
          ASSERT_TRUE(wait_for_window_gone("Select Folder", 60s))
              << (cancel ? "after \"Cancel\"\n" : "after typing the folder\n") << read_file(log);
        }
      }
      // "Clip!" is the first button of the bottom panel, 150x60 points at its
      // left; the job's first file shows that it started.
      const fs::path output = stage == Stage::ClipJob ? picked : clips;
      ASSERT_TRUE(click_until("Tarnwick", 60, -40, 30s, [&] { return !files_under(output).empty(); }))
          << read_file(log);
      if (stage == Stage::ClipJob) {
        const bool first_clip = wait_while_running(program, 120s, [&] {
          const std::set<std::string> files = files_under(picked);
          return std::any_of(files.begin(), files.end(),
                             [](const std::string& f) { return !f.ends_with(".partial.mp4"); });
        });
        ASSERT_TRUE(first_clip) << "no clip appeared after \"Clip!\"\n" << read_file(log);
      } else {
        const bool done = wait_while_running(program, 120s, [&] { return read_file(log).contains("All done!"); });
        ASSERT_TRUE(done) << read_file(log);
      }
      break;
    }
  }

  auto close = run_captured("wine", {"taskkill", "/IM", "tarnwick.exe"});
  ASSERT_TRUE(close && close->status.success()) << (close ? close->out + close->err : close.error().display());
  const std::optional<ChildExit> ended = program.wait_for(180s);
  ASSERT_TRUE(ended) << "still running after WM_CLOSE\n" << read_file(log);
  EXPECT_EQ(ended->code, 0) << read_file(log);
  // wine reports a fault on the console before its debugger holds the process.
  EXPECT_EQ(read_file(log).find("Unhandled"), std::string::npos) << read_file(log);
  // Neither the program nor a preview's ffmpeg.exe outlives the window.
  EXPECT_EQ(session_->wine.programs_running_from(dist_), std::vector<std::string>{});

  if (stage == Stage::ClipJob) {
    // Whatever the job had saved when the window closed, whole clips of the game alone.
    for (const std::string& file : files_under(picked)) EXPECT_TRUE(kGameClips.contains(file)) << file;
    EXPECT_EQ(files_under(clips), std::set<std::string>{}) << "the folder given before the pick was used";
  } else {
    const bool clipped = stage == Stage::AllDone;
    EXPECT_EQ(files_under(clips), clipped ? kGameClips : std::set<std::string>{}) << read_file(log);
    EXPECT_EQ(read_file(log).find("All done!") != std::string::npos, clipped) << read_file(log);
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, WineWindowClose,
                         ::testing::Values(Stage::Idle, Stage::PreviewsLoading, Stage::ClipJob, Stage::AllDone),
                         stage_name);

// Opened with --calibration-offset auto on a game whose camera clock is three
// minutes off, the window finds the offset itself, and the clips it cuts on it
// show their pitches.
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
  const std::optional<std::string> found = wait_for_log(log, found_line, 240s);
  ASSERT_TRUE(found) << read_file(log);
  const double offset = std::stod(found->substr(found_line.size()));
  EXPECT_NEAR(offset, kPitchGameClockError, 0.5) << *found;

  const std::vector<Patch> patches =
      wait_for_previews(display.name(), [&] { return program.running(); }, 180s, any_picture_patches);
  ASSERT_EQ(patches.size(), 6u) << read_file(log);
  expect_preview_grid(patches);

  // The strip with every pitch's band and the search's curve; a click on a
  // band shows that pitch in the middle previews.
  expect_strip_curve_and_pick(display.name(), [&] { return program.running(); });
  ASSERT_FALSE(::testing::Test::HasFailure()) << read_file(log);

  // "Clip!" cuts on the found base: every clip shows its pitch.
  ASSERT_TRUE(click_in_window("Tarnwick", 60, -40));
  ASSERT_TRUE(wait_for_log(log, "All done!", 300s)) << read_file(log);
  EXPECT_TRUE(read_file(log).contains(fmt::format("(including calibration +{:.3f}s)", std::round(offset * 10.0) / 10.0)))
      << read_file(log);
  const std::set<std::string> cut = files_under(clips);
  EXPECT_EQ(cut.size(), game.pitches) << read_file(log);
  for (const std::string& clip : cut) EXPECT_TRUE(clip_shows_pitch(clips / clip)) << clip;

  auto close = run_captured("wine", {"taskkill", "/IM", "tarnwick.exe"});
  ASSERT_TRUE(close && close->status.success());
  const std::optional<ChildExit> ended = program.wait_for(180s);
  ASSERT_TRUE(ended) << "still running after WM_CLOSE\n" << read_file(log);
  EXPECT_EQ(ended->code, 0) << read_file(log);
  EXPECT_EQ(wine.programs_running_from(dist), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::testing
