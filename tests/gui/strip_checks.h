// The motion strip and the search's curve as both window tests see them,
// Linux's and wine's: the pitches' bands on the strip, the best offset's mark
// on the curve, and a click on a band that turns the middle previews to that
// pitch. Colours are matched as the window blends them, so that ImGui's own
// blue frames and buttons never count as bands.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/screen_patches.h"
#include "support/xvfb_display.h"
#include "window_driver.h"
#include "window_game.h"

namespace tarnwick::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

/// `colour` at `alpha` (of 255) over `under`, as the renderer blends it.
constexpr Rgb blend(Rgb colour, int alpha, Rgb under) {
  const auto mix = [&](int c, int u) { return u + (c - u) * alpha / 255; };
  return {mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b)};
}

// The strip's colours (src/gui/motion_strip_view.cpp).
inline constexpr Rgb kStripBack{30, 33, 38};
inline constexpr Rgb kMotionBar{170, 175, 185};
/// A band the previews do not show, over the strip's background and over a bar of motion.
inline constexpr Rgb kDimBand = blend({70, 140, 230}, 70, kStripBack);
inline constexpr Rgb kDimBandOverBar = blend({70, 140, 230}, 70, kMotionBar);
/// A band the previews show.
inline constexpr Rgb kMarkedBand = blend({120, 200, 255}, 150, kStripBack);
/// The curve's line at the best offset.
inline constexpr Rgb kBestLine{80, 210, 110};

inline bool looks_like(const unsigned char* p, Rgb colour, int tolerance = 6) {
  return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
         std::abs(p[2] - colour.b) <= tolerance;
}
inline bool dim_band(const unsigned char* p) { return looks_like(p, kDimBand) || looks_like(p, kDimBandOverBar); }
inline bool band(const unsigned char* p) { return dim_band(p) || looks_like(p, kMarkedBand); }

/// The strip on a screenshot: the rows above `grid_top` that hold bands, and
/// the row among them with the most dim band, where a click picks a pitch.
struct StripRows {
  int rows = 0;
  int band_pixels = 0;
  int click_row = -1;
};

inline StripRows find_strip(const Screenshot& shot, int grid_top) {
  StripRows strip;
  int most_dim = 0;
  for (int y = 0; y < grid_top; ++y) {
    int bands = 0, dim = 0;
    for (int x = 0; x < shot.width; ++x) {
      bands += band(shot.pixel(x, y));
      dim += dim_band(shot.pixel(x, y));
    }
    // A few stray pixels of text or a frame's edge are no row of bands.
    if (bands < 100) continue;
    ++strip.rows;
    strip.band_pixels += bands;
    if (dim > most_dim) most_dim = dim, strip.click_row = y;
  }
  return strip;
}

/// The middle of a dim band along the strip's `row`: the screen's x of a
/// click, or none when fewer than two show.
inline std::optional<int> unmarked_band(const Screenshot& shot, int row) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < shot.width; ++x) {
    if (!dim_band(shot.pixel(x, row))) continue;
    if (!runs.empty() && runs.back().second == x - 1) {
      runs.back().second = x;
    } else {
      runs.push_back({x, x});
    }
  }
  std::erase_if(runs, [](const auto& run) { return run.second - run.first < 10; });
  if (runs.size() < 2) return std::nullopt;
  const auto& run = runs[runs.size() / 2];
  return (run.first + run.second) / 2;
}

/// Screenshots of `display` until the six previews show and stay as they are
/// for a second; that screenshot, or the last one after `limit`.
inline Screenshot settled_previews(const std::string& display, const std::function<bool()>& running,
                                   std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  Screenshot last = take_screenshot(display);
  while (running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Screenshot shot = take_screenshot(display);
    const std::vector<Patch> before = in_slot_order(any_picture_patches(last));
    const std::vector<Patch> now = in_slot_order(any_picture_patches(shot));
    bool same = before.size() == 6 && now.size() == 6;
    for (std::size_t slot = 0; same && slot < 6; ++slot) same = changed_pixels(last, before[slot], shot, now[slot]) < 20;
    if (same) return shot;
    last = std::move(shot);
  }
  return last;
}

/// On a window whose search has answered, with its six previews settled:
/// the strip shows the pitches' bands and the curve marks the best offset.
/// A click on a band the previews do not show then makes that pitch the
/// middle pair: those two pictures change, the first clip's stay.
inline void expect_strip_curve_and_pick(const std::string& display, const std::function<bool()>& running) {
  using namespace std::chrono_literals;
  const Screenshot shot = settled_previews(display, running, 180s);
  const std::vector<Patch> settled = in_slot_order(any_picture_patches(shot));
  ASSERT_EQ(settled.size(), 6u) << "the previews never settled";

  // Above the previews, the strip with the pitches' bands, and the curve.
  const int grid_top = settled.front().top;
  const StripRows strip = find_strip(shot, grid_top);
  EXPECT_GE(strip.rows, 30) << "rows of bands above the previews";
  EXPECT_GT(strip.band_pixels, 2000);
  int best_pixels = 0;
  for (int y = 0; y < grid_top; ++y) {
    for (int x = 0; x < shot.width; ++x) best_pixels += looks_like(shot.pixel(x, y), kBestLine, 12);
  }
  EXPECT_GT(best_pixels, 50) << "the curve's mark of the best offset";

  ASSERT_GE(strip.click_row, 0);
  const std::optional<int> x = unmarked_band(shot, strip.click_row);
  ASSERT_TRUE(x) << "no band the previews do not show";
  // The window sees the pointer rest on the band before the press; on a
  // loaded machine a click can go unseen, and another on the same band picks
  // the same pitch.
  bool middle_changed = false;
  for (int attempt = 0; attempt < 3 && !middle_changed && running(); ++attempt) {
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(*x), std::to_string(strip.click_row), "sleep", "0.5",
                         "click", "1"}));
    // Off the strip again: the band's tooltip would join it to the curve in the screenshots.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(shot.width - 1), std::to_string(shot.height - 1)}));
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!middle_changed && running() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(250ms);
      const Screenshot now = take_screenshot(display);
      const std::vector<Patch> patches = in_slot_order(any_picture_patches(now));
      if (patches.size() != 6) continue;
      middle_changed = changed_pixels(shot, settled[2], now, patches[2]) >= 20 &&
                       changed_pixels(shot, settled[3], now, patches[3]) >= 20;
      if (middle_changed) {
        EXPECT_LT(changed_pixels(shot, settled[0], now, patches[0]), 20) << "the first clip's start moved";
      }
    }
  }
  EXPECT_TRUE(middle_changed) << "a click on a band did not turn the middle previews to its pitch";
}

}  // namespace tarnwick::testing
