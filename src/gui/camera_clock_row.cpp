// The "Camera clock" row: which clock the camera kept, the offset field
// beside it when the clock is a fixed offset from UTC, and how the files are
// laid on the timeline, which also depends on the files' creation times; the
// recording start a user can give in place of the files' own dates.
#include <array>
#include <cstdio>
#include <string>
#include <utility>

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

void draw_recording_start_field(GuiApp& app) {
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%s", app.recording_start_text.c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted("Recording start:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(points(170.0f));
  if (ImGui::InputTextWithHint("##recording_start", "from the files", text.data(), text.size())) {
    type_recording_start(app, text.data());
  }
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("When the first file began, for files without a date or with a wrong one:\n"
                      "YYYY-MM-DD HH:MM:SS on the camera clock, or ending in Z or +HH:MM/-HH:MM.\n"
                      "Empty: the files' own dates.");
  }
  if (!app.recording_start_text.empty() && !parse_recording_start(app.recording_start_text)) {
    ImGui::SameLine();
    ImGui::TextColored(kErrorRed, "write YYYY-MM-DD HH:MM:SS");
  }
}

constexpr std::array<std::pair<TimelineMode, const char*>, 2> kTimelineChoices = {{
    {TimelineMode::EndToEnd, "end to end"},
    {TimelineMode::CreationTimes, "by creation times"},
}};

void draw_timeline_choice(GuiApp& app) {
  ImGui::SameLine();
  ImGui::TextUnformatted("Timeline:");
  ImGui::SameLine();
  const char* shown = kTimelineChoices[app.timeline == TimelineMode::CreationTimes ? 1 : 0].second;
  ImGui::SetNextItemWidth(points(140.0f));
  if (ImGui::BeginCombo("##timeline", shown)) {
    for (const auto& [mode, label] : kTimelineChoices) {
      const bool selected = mode == app.timeline;
      if (ImGui::Selectable(label, selected) && !selected) choose_timeline(app, mode);
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("end to end: each file begins where the one before ends (chapters of one recording)\n"
                      "by creation times: each file begins at its own creation time (a camera stopped and started)");
  }
  if (const std::optional<std::string> error = app.timeline_error()) {
    ImGui::TextColored(kErrorRed, "%s", error->c_str());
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
  draw_recording_start_field(app);
  draw_timeline_choice(app);
}

}  // namespace tarnwick::gui
