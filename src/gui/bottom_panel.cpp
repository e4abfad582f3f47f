// The bottom panel: "Clip!" and "Export…" with the hint and "Reset Previews",
// or the progress bar and "Stop".
#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/panels.h"
#include "gui/ui_scale.h"
#include "gui/user_actions.h"

namespace tarnwick::gui {
namespace {

const ImVec2 kBigButton{points(150.0f), points(60.0f)};

void draw_progress(GuiApp& app) {
  const float fraction = std::clamp(app.progress, 0.0f, 1.0f);
  if (draw_progress_with_stop("clips", fraction, fmt::format("{:.0f}%", fraction * 100.0f), app.stopping_clips())) {
    app.stop_clipping();
  }
}

void draw_clip_row(GuiApp& app) {
  ImGui::BeginDisabled(!app.clip_enabled());
  if (ImGui::Button("Clip!", kBigButton)) {
    app.start_clipping();
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  draw_export_button(app, kBigButton);
  if (app.show_output_hint()) {
    ImGui::SameLine();
    ImGui::TextUnformatted("Select an output directory to enable clipping.");
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset Previews", kBigButton)) {
    reset_previews_now(app);
  }
  ImGui::SameLine();
  ImGui::Checkbox("Keep clips already cut", &app.keep_earlier_clips);
  if (app.clip_sheet) {
    ImGui::SameLine();
    if (ImGui::Button("Open clip sheet", ImVec2(0.0f, kBigButton.y))) app.open_clip_sheet();
  }
}

}  // namespace

bool draw_progress_with_stop(const char* id, float fraction, const std::string& label, bool stopping) {
  ImGui::PushID(id);
  // "Stop" at the right end, away from where "Clip!" was, so a second click
  // on "Clip!" cannot land on it.
  const float button = ImGui::CalcTextSize("Stopping...").x + ImGui::GetStyle().FramePadding.x * 2.0f;
  const float bar = ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x;
  ImGui::ProgressBar(fraction, ImVec2(std::max(bar, 1.0f), 0.0f), label.c_str());
  ImGui::SameLine();
  ImGui::BeginDisabled(stopping);
  const bool clicked = ImGui::Button(stopping ? "Stopping..." : "Stop", ImVec2(button, 0.0f));
  ImGui::EndDisabled();
  ImGui::PopID();
  return clicked;
}

float draw_bottom_panel(FrameContext& context) {
  GuiApp& app = context.app;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Anchored by its bottom-left corner, so it grows upwards with its content.
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y),
                          ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(viewport->WorkSize.x, 0.0f),
                                      ImVec2(viewport->WorkSize.x, FLT_MAX));
  ImGui::Begin("##bottom_panel", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize);
  if (app.clipping) {
    draw_progress(app);
  } else {
    draw_clip_row(app);
  }
  draw_export_status(app);
  if (app.clip_error) {
    ImGui::TextColored(kErrorRed, "%s", app.clip_error->c_str());
  } else if (app.clip_stopped) {
    ImGui::TextUnformatted(app.clip_stopped->c_str());
  }
  const float top = ImGui::GetWindowPos().y;
  ImGui::End();
  return top;
}

}  // namespace tarnwick::gui
