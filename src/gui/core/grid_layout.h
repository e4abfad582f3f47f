// How the six preview cells are arranged for the width the window has to offer.
#pragma once

namespace tarnwick::gui {

struct GridLayout {
  int columns = 1;
  float cell_width = 0.0f;
  float picture_height = 0.0f;  ///< 16:9 box for the picture inside a cell
};

inline constexpr float kGridSpacing = 10.0f;
inline constexpr float kMinCellWidth = 300.0f;

/// As many columns of at least 300 pixels (10 apart) as fit, never fewer than one.
GridLayout preview_grid_layout(float available_width);

}  // namespace tarnwick::gui
