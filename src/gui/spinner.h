// The loading indicators: a preview cell's that waits for its frame, and the
// one beside a button whose work runs in the background.
#pragma once

struct ImDrawList;
struct ImVec2;

namespace tarnwick::gui {

/// Draws a rotating arc centred on `center`; `seconds` (the UI clock) sets its angle.
void draw_spinner(ImDrawList& draw_list, const ImVec2& center, float radius, double seconds);

/// A spinner one frame high on the line of the last item, after it.
void draw_spinner_beside();

}  // namespace tarnwick::gui
