// The Game PK row: the number, "Fetch", "Pitch file…", and the outcome of
// the last fetch or pitch file.
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/panels.h"
#include "gui/spinner.h"
#include "gui/ui_scale.h"

namespace tarnwick::gui {
namespace {

const ImVec4 kSuccessGreen{0.0f, 1.0f, 0.0f, 1.0f};

void draw_status(FrameContext& context) {
  const GuiApp& app = context.app;
  if (app.fetch_error) {
    ImGui::SameLine();
    ImGui::TextColored(kErrorRed, "%s", app.fetch_error->display().c_str());
    if (const std::optional<std::string> details = app.fetch_error->details()) {
      ImGui::SameLine();
      ImGui::PushFont(context.fonts.mono);
      // An error page can run to hundreds of lines: past a few it scrolls, so
      // the slider and the previews stay on screen.
      const ImVec2 size = ImGui::CalcTextSize(details->c_str());
      const float most = ImGui::GetTextLineHeightWithSpacing() * 4.0f;
      if (size.y > most) {
        ImGui::BeginChild("##fetch_details", ImVec2(0.0f, most), false, ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::TextUnformatted(details->c_str());
        ImGui::EndChild();
      } else {
        ImGui::TextUnformatted(details->c_str());
      }
      ImGui::PopFont();
    }
  } else if (app.pitch_file_error) {
    ImGui::SameLine();
    ImGui::TextColored(kErrorRed, "%s", app.pitch_file_error->c_str());
  } else if (app.pitch_file_status) {
    ImGui::SameLine();
    ImGui::TextColored(kSuccessGreen, "%s", app.pitch_file_status->c_str());
  } else if (app.fetched_game_pk) {
    ImGui::SameLine();
    const std::string line =
        fmt::format("Successfully fetched clips for Game PK {}", *app.fetched_game_pk);
    ImGui::TextColored(kSuccessGreen, "%s", line.c_str());
  }
}

}  // namespace

void draw_fetch_row(FrameContext& context) {
  GuiApp& app = context.app;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Game PK:");
  ImGui::SameLine();
  constexpr std::uint32_t kLowest = 0;
  constexpr std::uint32_t kHighest = std::numeric_limits<std::uint32_t>::max();
  ImGui::SetNextItemWidth(points(110.0f));
  ImGui::DragScalar("##game_pk", ImGuiDataType_U32, &app.game_pk, 0.25f, &kLowest, &kHighest);
  ImGui::SameLine();
  // The request runs in the background: a click while it waits does nothing.
  const bool busy = app.fetching() || app.loading_pitch_file();
  ImGui::BeginDisabled(busy);
  if (ImGui::Button("Fetch")) {
    app.fetch();
  }
  ImGui::SameLine();
  // A list on disk in place of the service's: the team's own tracking export.
  if (ImGui::Button("Pitch file…")) {
    if (auto picked = context.dialogs.pick_file()) app.load_pitch_file(std::move(*picked));
  }
  ImGui::EndDisabled();
  if (busy) draw_spinner_beside();
  draw_status(context);
}

}  // namespace tarnwick::gui
