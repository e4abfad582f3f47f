// The central panel: a vertical scroll area between the top and bottom panels.
#include <algorithm>

#include <imgui.h>

#include "gui/panels.h"
#include "gui/preview_grid.h"

namespace tarnwick::gui {

bool draw_central_panel(FrameContext& context, float top, float bottom) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, top));
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, std::max(0.0f, bottom - top)));
  ImGui::Begin("##central_panel", nullptr, kPanelFlags);
  draw_motion_strip(context.app);
  const bool waiting = show_preview_grid(context.app, context.textures);
  ImGui::End();
  return waiting;
}

}  // namespace tarnwick::gui
