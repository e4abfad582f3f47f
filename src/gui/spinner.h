// The loading indicator of a preview cell that waits for its frame.
#pragma once

struct ImDrawList;
struct ImVec2;

namespace tarnwick::gui {

/// Draws a rotating arc centred on `center`; `seconds` (the UI clock) sets its angle.
void draw_spinner(ImDrawList& draw_list, const ImVec2& center, float radius, double seconds);

}  // namespace tarnwick::gui
