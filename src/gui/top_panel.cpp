// The top panel: source and output pickers, the Game PK row, the camera clock and
// the offset slider.
#include <cfloat>

#include <imgui.h>

#include "gui/panels.h"
#include "gui/spinner.h"
#include "gui/user_actions.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {


void draw_source_row(FrameContext& context) {
  GuiApp& app = context.app;
  // The files are listed and probed in the background: one pick at a time.
  const bool loading = app.loading_source();
  ImGui::BeginDisabled(loading);
  if (ImGui::Button("Source File")) {
    if (auto picked = context.dialogs.pick_file()) {
      choose_source(app, std::move(*picked));
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("Source Dir")) {
    if (auto picked = context.dialogs.pick_folder()) {
      choose_source(app, std::move(*picked));
    }
  }
  ImGui::EndDisabled();
  if (loading) draw_spinner_beside();
  if (app.source) {
    ImGui::SameLine();
    ImGui::TextUnformatted(path_text(*app.source).c_str());
  }
  if (app.source_error) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorRed);
    ImGui::TextUnformatted(app.source_error->c_str());
    ImGui::PopStyleColor();
  }
  // Pitches that miss the recording make empty or thin clip folders: said
  // before "Clip!", beside the source so that nothing below it moves.
  if (auto coverage = app.coverage_line()) {
    ImGui::SameLine();
    ImGui::TextColored(kErrorRed, "%s", coverage->c_str());
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
      ImGui::TextUnformatted(coverage->c_str());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  // A gap between the files moves every later pitch: worth a line of its own.
  if (app.source_warning) {
    ImGui::TextColored(kWarningAmber, "%s", app.source_warning->c_str());
    // Paths make the line long: the whole of it shows on hover.
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
      ImGui::TextUnformatted(app.source_warning->c_str());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
}

void draw_output_row(FrameContext& context) {
  GuiApp& app = context.app;
  if (ImGui::Button("Output Dir")) {
    if (auto picked = context.dialogs.pick_folder()) {
      choose_output_dir(app, std::move(*picked));
    }
  }
  if (app.output_dir) {
    ImGui::SameLine();
    ImGui::TextUnformatted(path_text(*app.output_dir).c_str());
  }
}

// The slider edits a copy, and the app takes the value only when ImGui reports a change, so
// previews are not requested again on every idle frame. AlwaysClamp also holds a number typed with
// Ctrl+click within the range.
void draw_offset_slider(GuiApp& app) {
  int offset = app.calibration_offset;
  if (ImGui::SliderInt("Offset (s)", &offset, kMinOffset, kMaxOffset, "%d",
                       ImGuiSliderFlags_AlwaysClamp)) {
    app.calibration_offset = offset;
    app.request_previews_around(offset);
  }
}

}  // namespace

float draw_top_panel(FrameContext& context) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  // Equal minimum and maximum widths pin the panel to the window's width, while auto-resize lets
  // its height follow the rows.
  ImGui::SetNextWindowSizeConstraints(ImVec2(viewport->WorkSize.x, 0.0f),
                                      ImVec2(viewport->WorkSize.x, FLT_MAX));
  ImGui::Begin("##top_panel", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize);
  draw_source_row(context);
  draw_output_row(context);
  draw_fetch_row(context);
  draw_camera_clock_row(context.app);
  draw_offset_slider(context.app);
  draw_base_offset_row(context);
  // The bottom edge has to be read before End(), while this panel is still ImGui's current window.
  const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
  ImGui::End();
  return bottom;
}

}  // namespace tarnwick::gui
