// Patches are found by a flood fill over the pixels that stand out.
#include "support/screen_patches.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tarnwick::testing {
namespace {

bool stands_out(const unsigned char* p) {
  // The window's background is a near-black grey; a preview frame is bright colour.
  return std::max({p[0], p[1], p[2]}) > 60 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
}

}  // namespace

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

}  // namespace tarnwick::testing
