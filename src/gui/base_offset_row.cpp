// The row beneath the slider: "Base (s)", the offset the slider counts from, and
// "Find offset", which fills it in from the video.
#include <imgui.h>

#include "gui/panels.h"
#include "gui/ui_scale.h"

namespace tarnwick::gui {

void draw_base_offset_row(FrameContext& context) {
  GuiApp& app = context.app;
  double base = app.calibration_base;
  const double lowest = -kMaxCalibrationBase;
  const double highest = kMaxCalibrationBase;
  ImGui::SetNextItemWidth(points(140.0f));
  // Dragging moves a tenth of a second per point; a typed value is taken as well.
  if (ImGui::DragScalar("Base (s)", ImGuiDataType_Double, &base, static_cast<float>(kCalibrationBaseStep), &lowest,
                        &highest, "%.1f", ImGuiSliderFlags_AlwaysClamp)) {
    app.set_calibration_base(base);
  }
  ImGui::SameLine();
  // One id for both captions, so the button keeps its place while busy.
  const char* caption = app.finding_offset() ? "Finding offset...###find_offset" : "Find offset###find_offset";
  ImGui::BeginDisabled(!app.find_offset_enabled());
  if (ImGui::Button(caption)) {
    app.start_offset_search();
  }
  ImGui::EndDisabled();
  if (app.offset_error) {
    ImGui::SameLine();
    ImGui::TextColored(kErrorRed, "%s", app.offset_error->c_str());
  } else if (app.offset_status) {
    ImGui::SameLine();
    ImGui::TextUnformatted(app.offset_status->c_str());
  }
}

}  // namespace tarnwick::gui
