// Preview grid arithmetic, kept apart from the drawing so it can be checked without a window.
#include "gui/core/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::gui {

namespace {
/// Far more columns than any screen can hold; keeps the float-to-int conversion defined.
constexpr double kMaxColumns = 1024.0;
}  // namespace

GridLayout preview_grid_layout(float available_width) {
  // A window being resized can report a negative width, and a broken one NaN:
  // both are drawn as a single empty column rather than crashing the conversion.
  const double width = std::isfinite(available_width) ? std::max(0.0, double{available_width}) : 0.0;
  const double pitch = double{kMinCellWidth} + double{kGridSpacing};
  const double fitting = std::floor((width + double{kGridSpacing}) / pitch);
  const int columns = static_cast<int>(std::clamp(fitting, 1.0, kMaxColumns));
  const double cell_width = (width - (columns - 1) * double{kGridSpacing}) / columns;
  GridLayout layout;
  layout.columns = columns;
  layout.cell_width = static_cast<float>(std::max(0.0, cell_width));
  layout.picture_height = static_cast<float>(0.5625 * layout.cell_width);
  return layout;
}

}  // namespace tarnwick::gui
