// A three-quarter arc turning once per second, in the text colour.
#include "gui/spinner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

namespace tarnwick::gui {

// The angle depends on the clock alone, so nothing is kept between frames. fmod runs in double
// before the cast to float, which keeps the turn smooth after hours: 12.25 s gives turn 0.25, a
// start at π/2.
void draw_spinner(ImDrawList& draw_list, const ImVec2& center, float radius, double seconds) {
  constexpr float kTurnsPerSecond = 1.0f;
  constexpr float kArc = 1.5f * std::numbers::pi_v<float>;
  const float turn = static_cast<float>(std::fmod(seconds * kTurnsPerSecond, 1.0));
  const float start = turn * 2.0f * std::numbers::pi_v<float>;
  draw_list.PathClear();
  draw_list.PathArcTo(center, radius, start, start + kArc, 32);
  draw_list.PathStroke(ImGui::GetColorU32(ImGuiCol_Text), false, std::max(2.0f, radius * 0.18f));
}

void draw_spinner_beside() {
  ImGui::SameLine();
  const float side = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  draw_spinner(*ImGui::GetWindowDrawList(), ImVec2(at.x + side * 0.5f, at.y + side * 0.5f), side * 0.35f,
               ImGui::GetTime());
}

}  // namespace tarnwick::gui
