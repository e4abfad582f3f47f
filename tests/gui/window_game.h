// The games both window tests open, Linux's and wine's: a two-file recording in
// a folder with an accented name, and its pitch list for the stand-in service;
// and a game whose camera clock is minutes off, for "Find offset". Also the
// checks of what the window shows and of the clips it cuts.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/game_maker.h"
#include "support/media.h"
#include "support/screen_patches.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::testing {

inline constexpr const char* kGamePk = "717465";

// Two 4-second files whose first was created at 17:10:03 Eastern (21:10:03 UTC).
// The three pitches put the six previews at 0.5, 1.5, 2.5, 3.5, 5.0 and 6.5 s,
// the last two in the second file.
inline constexpr const char* kPitchList = R"({"clips": [
  {"play_id": "a1", "batter_name": "José Peña", "inning": 1, "pitch_number": 1,
   "pitch_result": "Ball", "start_time": "2024-04-07T21:10:03.500Z", "end_time": "2024-04-07T21:10:04.500Z"},
  {"play_id": "b2", "batter_name": "Zoë Ødegård", "inning": 1, "pitch_number": 2,
   "pitch_result": "Strike", "start_time": "2024-04-07T21:10:05.500Z", "end_time": "2024-04-07T21:10:06.500Z"},
  {"play_id": "c3", "batter_name": "Łukasz Nowak", "inning": 2, "pitch_number": 1,
   "pitch_result": "In play", "start_time": "2024-04-07T21:10:08Z", "end_time": "2024-04-07T21:10:09.500Z"}]})";

/// The clips a whole clip job cuts from it, relative to the output folder.
inline const std::set<std::string> kGameClips{"inning_1/0_Pena1_Ball_a1.mp4", "inning_1/1_odegard2_Strike_b2.mp4",
                                              "inning_2/2_Nowak1_In-play_c3.mp4"};

struct WindowGame {
  std::filesystem::path source;  ///< the recording's folder
  std::filesystem::path games;   ///< the folder to serve
};

/// Writes the recording and the pitch list under `root`.
inline WindowGame make_window_game(const std::filesystem::path& root) {
  // An accented folder name, shown as the source label.
  WindowGame game{root / "Partie d'été", root / "games"};
  std::filesystem::create_directories(game.source);
  for (const char* name : {"part1.mp4", "part2.mp4"}) {
    make_video(game.source / name, {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03.000000Z",
                                    .rate = 10, .size = "320x180"});
  }
  write_file(game.games / fmt::format("{}.json", kGamePk), kPitchList);
  return game;
}

/// Takes screenshots until six picture patches show, `running` turns false or
/// `limit` passes; returns the patches of the last screenshot.
inline std::vector<Patch> wait_for_previews(const std::string& display, const std::function<bool()>& running,
                                            std::chrono::seconds limit,
                                            const std::function<std::vector<Patch>(const Screenshot&)>& find =
                                                picture_patches) {
  std::vector<Patch> patches;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < give_up) {
    patches = find(take_screenshot(display));
    if (patches.size() >= 6) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return patches;
}

/// Six grabbed frames of the test pattern in three columns of two rows.
inline void expect_preview_grid(const std::vector<Patch>& patches) {
  ASSERT_EQ(patches.size(), 6u);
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
}

/// A game, four minutes unless asked for longer, whose camera clock is three minutes and a bit off, for
/// "Find offset": every pitch is a burst of motion in the middle of its clip.
inline constexpr double kPitchGameClockError = 183.6;

struct PitchGame {
  WindowGame window;
  std::size_t pitches = 0;
};

/// Writes the recording of `seconds` and its pitch list under `root`.
inline PitchGame make_pitch_game(const std::filesystem::path& root, double seconds = 240.0) {
  PitchGame game{{root / "game", root / "games"}};
  auto made = make_game(game.window.source, {.seed = 25, .seconds = seconds, .gap_min = 10.0, .gap_max = 20.0,
                                              .clock_error = kPitchGameClockError});
  EXPECT_TRUE(made) << made.error().display();
  if (!made) return game;
  game.pitches = made->pitches;
  write_file(game.window.games / fmt::format("{}.json", kGamePk), made->clips_json);
  return game;
}


/// The patches in reading order: row by row, left to right (slot order).
inline std::vector<Patch> in_slot_order(std::vector<Patch> patches) {
  std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) {
    return std::pair(a.top / 8, a.left) < std::pair(b.top / 8, b.left);
  });
  return patches;
}

/// How many pixels of a cell differ between two screenshots: `a` in `before`
/// and `b`, the same cell, in `after`. The same frame in the same place
/// leaves none; another moment of the game changes at least the moving
/// background's clock.
inline int changed_pixels(const Screenshot& before, const Patch& a, const Screenshot& after, const Patch& b) {
  const auto grey = [](const Screenshot& shot, const Patch& patch, int x, int y) {
    const unsigned char* p = shot.pixel(patch.left + x, patch.top + y);
    return (p[0] + p[1] + p[2]) / 3;
  };
  int changed = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      changed += std::abs(grey(before, a, x, y) - grey(after, b, x, y)) > 60;
    }
  }
  return changed;
}

/// Whether `clip` shows its pitch: the burst's patch of brown noise in a frame
/// near its middle (the picture is grey, the moving background bottom right).
inline bool clip_shows_pitch(const std::filesystem::path& clip) {
  for (const char* at : {"3.6", "4.0", "4.4"}) {
    auto frame = run_captured("ffmpeg", {"-v", "error", "-ss", at, "-i", clip.string(), "-frames:v", "1", "-f",
                                         "rawvideo", "-pix_fmt", "rgb24", "-s", "160x90", "-"});
    if (!frame || !frame->status.success() || frame->out.size() != 160 * 90 * 3) continue;
    int brown = 0;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 160; ++x) {
        if (x >= 88 && y >= 48) continue;
        const auto* rgb = reinterpret_cast<const unsigned char*>(frame->out.data()) + (y * 160 + x) * 3;
        brown += rgb[0] - rgb[2] > 30;
      }
    }
    if (brown > 100) return true;
  }
  return false;
}

}  // namespace tarnwick::testing
