// The desktop program as a user sees it: a real window on a private Xvfb
// display, opened on a generated recording with clips from the real
// clip-data stand-in, checked through screenshots.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/loopback_service.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGamePk = "717465";

// Two 4-second files whose first was created at 17:10:03 Eastern (21:10:03 UTC).
// The three pitches put the six previews at 0.5, 1.5, 2.5, 3.5, 5.0 and 6.5 s,
// the last two in the second file.
constexpr const char* kPitchList = R"({"clips": [
  {"play_id": "a1", "batter_name": "José Peña", "inning": 1, "pitch_number": 1,
   "pitch_result": "Ball", "start_time": "2024-04-07T21:10:03.500Z", "end_time": "2024-04-07T21:10:04.500Z"},
  {"play_id": "b2", "batter_name": "Zoë Ødegård", "inning": 1, "pitch_number": 2,
   "pitch_result": "Strike", "start_time": "2024-04-07T21:10:05.500Z", "end_time": "2024-04-07T21:10:06.500Z"},
  {"play_id": "c3", "batter_name": "Łukasz Nowak", "inning": 2, "pitch_number": 1,
   "pitch_result": "In play", "start_time": "2024-04-07T21:10:08Z", "end_time": "2024-04-07T21:10:09.500Z"}]})";

/// A picture-sized patch of the screen: a connected run of pixels that stand
/// out from the window's dark background.
struct Patch {
  int left, top, right, bottom;  // inclusive
  int pixels = 0;
  int colours = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

bool stands_out(const unsigned char* p) {
  // The window's background is a near-black grey; a preview frame is bright colour.
  return std::max({p[0], p[1], p[2]}) > 60 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
}

/// Connected patches (4-neighbour) of standing-out pixels large enough to be a
/// preview picture: at least 200x100 and filled at least halfway.
std::vector<Patch> picture_patches(const Screenshot& shot) {
  std::vector<int> label(static_cast<std::size_t>(shot.width) * shot.height, 0);
  std::vector<Patch> found;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (label[y * shot.width + x] != 0 || !stands_out(shot.pixel(x, y))) continue;
      Patch patch{x, y, x, y};
      std::map<int, bool> colours;
      stack.assign(1, {x, y});
      label[y * shot.width + x] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++patch.pixels;
        const unsigned char* p = shot.pixel(px, py);
        colours[(p[0] << 16) | (p[1] << 8) | p[2]] = true;
        patch.left = std::min(patch.left, px);
        patch.right = std::max(patch.right, px);
        patch.top = std::min(patch.top, py);
        patch.bottom = std::max(patch.bottom, py);
        const std::pair<int, int> next[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height) continue;
          int& seen = label[ny * shot.width + nx];
          if (seen == 0 && stands_out(shot.pixel(nx, ny))) {
            seen = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      patch.colours = static_cast<int>(colours.size());
      if (patch.width() >= 200 && patch.height() >= 100 &&
          patch.pixels * 2 >= patch.width() * patch.height()) {
        found.push_back(patch);
      }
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

  // An accented folder name, shown as the source label.
  const auto source = temp / "Partie d'été";
  std::filesystem::create_directories(source);
  for (const char* name : {"part1.mp4", "part2.mp4"}) {
    make_video(source / name, {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03.000000Z",
                               .rate = 10, .size = "320x180"});
  }
  write_file(temp / "games" / fmt::format("{}.json", kGamePk), kPitchList);
  LoopbackService service(temp / "games");

  auto environment = window_environment(display.name());
  environment["TARNWICK_API_URL"] = service.url();
  const auto log = temp / "tarnwick.log";
  BackgroundProcess program(TARNWICK_PATH,
                            {source.string(), "--output", (temp / "clips").string(), "--game-pk", kGamePk},
                            environment, log);

  std::vector<Patch> patches;
  const auto give_up = std::chrono::steady_clock::now() + 90s;
  while (program.running() && std::chrono::steady_clock::now() < give_up) {
    patches = picture_patches(take_screenshot(display.name()));
    if (patches.size() >= 6) break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(program.running()) << read_file(log);
  ASSERT_EQ(patches.size(), 6u) << read_file(log);
  for (const Patch& patch : patches) {
    // A grabbed frame of the test pattern, not a flat block of colour.
    EXPECT_GE(patch.colours, 50) << "patch at " << patch.left << "," << patch.top;
  }
  // Three columns of two rows, all the same size.
  std::set<int> lefts;
  std::set<int> tops;
  for (const Patch& patch : patches) {
    EXPECT_NEAR(patch.width(), patches[0].width(), 2);
    EXPECT_NEAR(patch.height(), patches[0].height(), 2);
    lefts.insert(patch.left / 4);
    tops.insert(patch.top / 4);
  }
  EXPECT_EQ(lefts.size(), 3u);
  EXPECT_EQ(tops.size(), 2u);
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

}  // namespace
}  // namespace tarnwick::testing
