// Patches are found by a flood fill over the pixels that stand out.
#include "support/screen_patches.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>

namespace tarnwick::testing {
namespace {

// The spread between the strongest and weakest channel keeps greys out however bright they are:
// (230, 230, 230) has a spread of 0, while (200, 90, 40) has 160 and passes.
bool stands_out(const unsigned char* p) {
  // The window's background is a near-black grey; a preview frame is bright colour.
  return std::max({p[0], p[1], p[2]}) > 60 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
}

/// The most common colour of the screen: the window's background.
std::array<unsigned char, 3> background_colour(const Screenshot& shot) {
  std::unordered_map<int, int> counts;
  // Every second pixel of every second row is enough to rank the colours: a 1280x800 screen gives
  // 640 * 400 = 256000 samples.
  for (int y = 0; y < shot.height; y += 2) {
    for (int x = 0; x < shot.width; x += 2) {
      const unsigned char* p = shot.pixel(x, y);
      ++counts[(p[0] << 16) | (p[1] << 8) | p[2]];
    }
  }
  int most = 0;
  for (const auto& [colour, count] : counts) {
    if (most == 0 || count > counts[most]) most = colour;
  }
  return {static_cast<unsigned char>(most >> 16), static_cast<unsigned char>(most >> 8),
          static_cast<unsigned char>(most)};
}

// Declared ahead of the two public functions that call it; the definition follows them in the same
// unnamed namespace.
template <typename StandsOut>
std::vector<Patch> patches_where(const Screenshot& shot, StandsOut stands_out);

}  // namespace

std::vector<Patch> picture_patches(const Screenshot& shot) { return patches_where(shot, stands_out); }

std::vector<Patch> any_picture_patches(const Screenshot& shot) {
  const std::array<unsigned char, 3> background = background_colour(shot);
  return patches_where(shot, [background](const unsigned char* p) {
    for (int c = 0; c < 3; ++c) {
      // One channel more than 6 levels away is enough. Against a background of (30, 30, 30), (36,
      // 30, 30) still counts as background and (37, 30, 30) does not.
      if (std::abs(int{p[c]} - int{background[c]}) > 6) return true;
    }
    return false;
  });
}

namespace {

template <typename StandsOut>
std::vector<Patch> patches_where(const Screenshot& shot, StandsOut stands_out) {
  // 0 means not reached yet, 1 means already put on the stack. A pixel is marked when it is
  // pushed, not when it is popped; otherwise several neighbours could push it and it would be
  // counted more than once.
  std::vector<int> label(static_cast<std::size_t>(shot.width) * shot.height, 0);
  std::vector<Patch> found;
  // An explicit stack, because a patch can cover the whole screen and recursion could go as deep
  // as its pixel count.
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // The row-by-row scan starts a patch at its topmost pixel, the leftmost one in that row, so
      // the result is ordered by those starting pixels.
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
      // The fill test compares the patch with its bounding box: a 200x100 box needs 10000 of its
      // 20000 pixels. A one-pixel outline of that size has only 596 and is dropped.
      if (patch.width() >= 200 && patch.height() >= 100 &&
          patch.pixels * 2 >= patch.width() * patch.height()) {
        found.push_back(patch);
      }
    }
  }
  return found;
}

}  // namespace
}  // namespace tarnwick::testing
