// One frame of the window: take in the background work, then draw the three panels.
#pragma once

#include "gui/core/gui_app.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/textures.h"

namespace tarnwick::gui {

/// What the panels draw from and act on.
struct FrameContext {
  GuiApp& app;
  TextureStore& textures;
  NativeDialogs& dialogs;
  const Fonts& fonts;
};

/// Builds one ImGui frame; true when the window should keep drawing without
/// input (a frame is being grabbed, a preview arrived, a clip job, a load or
/// a fetch runs).
bool draw_frame(FrameContext& context);

}  // namespace tarnwick::gui
