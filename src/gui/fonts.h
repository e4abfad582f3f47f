// The two typefaces of the window: proportional text and monospace details.
#pragma once

struct ImFont;
struct ImGuiIO;

namespace tarnwick::gui {

struct Fonts {
  ImFont* text = nullptr;  ///< the default font of every widget
  ImFont* mono = nullptr;  ///< server error details
};

/// Loads DejaVu Sans and DejaVu Sans Mono with Latin Extended glyphs, so
/// accented names and paths show; ImGui's built-in font stands in for a
/// typeface whose file is missing. Call before the first frame.
Fonts load_fonts(ImGuiIO& io);

}  // namespace tarnwick::gui
