// Finding the preview pictures in a screenshot of the window: connected
// patches of bright colour on the window's dark background.
#pragma once

#include <vector>

#include "support/xvfb_display.h"

namespace tarnwick::testing {

/// A picture-sized patch of the screen: a connected run of pixels that stand
/// out from the window's dark background.
struct Patch {
  int left, top, right, bottom;  // inclusive
  int pixels = 0;
  int colours = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

/// Connected patches (4-neighbour) of standing-out pixels large enough to be a
/// preview picture: at least 200x100 and filled at least halfway.
std::vector<Patch> picture_patches(const Screenshot& shot);

/// The same for pictures of any colour, grey ones included: patches of pixels
/// that differ from the screen's most common colour, the window's background.
std::vector<Patch> any_picture_patches(const Screenshot& shot);

}  // namespace tarnwick::testing
