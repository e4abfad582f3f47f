// "Export…" beside "Clip!", and while an export runs its own progress bar
// and "Stop", with what the last one came to beneath.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/panels.h"
#include "gui/ui_scale.h"

namespace tarnwick::gui {

void draw_export_button(GuiApp& app, ImVec2 size) {
  ImGui::BeginDisabled(!app.export_enabled());
  if (ImGui::Button("Export…", size)) app.start_export();
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("Writes the Sportscode timeline (%s) for the offset on the sliders into the output folder,\n"
                      "and for a recording of several files the joined movie it goes with (%s)",
                      kTimelineName, kGameMovieName);
  }
}

void draw_export_status(GuiApp& app) {
  ExportJob& job = app.export_job;
  if (job.running()) {
    const float fraction = std::clamp(job.progress, 0.0f, 1.0f);
    if (draw_progress_with_stop("export", fraction, fmt::format("Exporting {:.0f}%", fraction * 100.0f),
                                job.stopping())) {
      job.stop();
    }
  } else if (job.outcome) {
    if (job.failed) {
      ImGui::TextColored(kErrorRed, "%s", job.outcome->c_str());
    } else {
      ImGui::TextUnformatted(job.outcome->c_str());
    }
  }
}

}  // namespace tarnwick::gui
