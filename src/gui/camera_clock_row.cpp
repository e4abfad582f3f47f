// The "Camera clock" row: which clock the camera kept, and the offset field
// beside it when the clock is a fixed offset from UTC.
#include <array>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "gui/panels.h"
#include "gui/ui_scale.h"
#include "gui/user_actions.h"

namespace tarnwick::gui {
namespace {

constexpr const char* kFixedOffsetChoice = "fixed offset";
constexpr std::size_t kFixedOffsetIndex = kCameraClockNames.size();

std::size_t shown_choice(const CameraClock& clock) {
  if (clock.is_fixed_offset()) return kFixedOffsetIndex;
  for (std::size_t i = 0; i < kCameraClockNames.size(); ++i) {
    if (kCameraClockNames[i] == clock.name()) return i;
  }
  return 0;
}

// A choice from the combo; the fixed offset takes the field's text, or UTC
// itself when the field holds nothing usable.
void choose(GuiApp& app, std::size_t index) {
  if (index == kFixedOffsetIndex) {
    auto clock = CameraClock::parse(app.fixed_offset_text);
    if (!clock) {
      app.fixed_offset_text = "+00:00";
      clock = CameraClock::parse(app.fixed_offset_text);
    }
    choose_camera_clock(app, std::move(*clock));
    return;
  }
  if (auto clock = CameraClock::parse(kCameraClockNames[index])) choose_camera_clock(app, std::move(*clock));
}

void draw_offset_field(GuiApp& app) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%s", app.fixed_offset_text.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(points(60.0f));
  if (ImGui::InputText("##fixed_offset", text.data(), text.size())) {
    app.fixed_offset_text = text.data();
    // Half-typed text leaves the clock as it was until it is a whole offset again.
    if (auto clock = CameraClock::parse(app.fixed_offset_text)) choose_camera_clock(app, std::move(*clock));
  }
  if (!CameraClock::parse(app.fixed_offset_text)) {
    ImGui::SameLine();
    ImGui::TextColored(kErrorRed, "write +HH:MM or -HH:MM, from -12:00 to +14:00");
  }
}

}  // namespace

void draw_camera_clock_row(GuiApp& app) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Camera clock:");
  ImGui::SameLine();
  const std::size_t current = shown_choice(app.camera_clock);
  const std::string preview =
      current == kFixedOffsetIndex ? kFixedOffsetChoice : std::string(kCameraClockNames[current]);
  ImGui::SetNextItemWidth(points(110.0f));
  if (ImGui::BeginCombo("##camera_clock", preview.c_str(), ImGuiComboFlags_HeightLargest)) {
    for (std::size_t i = 0; i <= kFixedOffsetIndex; ++i) {
      const std::string label = i == kFixedOffsetIndex ? kFixedOffsetChoice : std::string(kCameraClockNames[i]);
      const bool selected = i == current;
      if (ImGui::Selectable(label.c_str(), selected) && !selected) choose(app, i);
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  if (shown_choice(app.camera_clock) == kFixedOffsetIndex) draw_offset_field(app);
}

}  // namespace tarnwick::gui
