// The six calibration previews: picture (or "failed", or a spinner) and caption per cell.
#pragma once

#include "gui/core/gui_app.h"
#include "gui/textures.h"

namespace tarnwick::gui {

/// Draws the grid at the cursor of the current window for the slider's
/// offset. Returns true while a visible cell waits for a frame that is being
/// grabbed, so the window keeps animating its spinner until it arrives.
bool show_preview_grid(GuiApp& app, TextureStore& textures);

}  // namespace tarnwick::gui
