// The window's three panels, drawn in this order every frame.
#pragma once

#include <string>

#include <imgui.h>

#include "gui/frame.h"

namespace tarnwick::gui {

/// Fixed panel across the top: source, output folder, Game PK and fetch, camera clock,
/// offset slider.
/// Returns the y of the panel's bottom edge.
float draw_top_panel(FrameContext& context);
/// Fixed panel across the bottom: "Clip!" row or the progress bar.
/// Returns the y of the panel's top edge.
float draw_bottom_panel(FrameContext& context);
/// The scroll area between the two holding the preview grid; true while it
/// shows a frame still being grabbed.
bool draw_central_panel(FrameContext& context, float top, float bottom);

/// Across the top of the central panel: the recording's motion with every
/// pitch's band on it, and the last search's curve under it.
void draw_motion_strip(GuiApp& app);

/// The Game PK row: label, drag field, "Fetch" and the status after it.
void draw_fetch_row(FrameContext& context);

/// Beneath the offset slider: the "Base (s)" field the slider counts from, and "Find offset".
void draw_base_offset_row(FrameContext& context);

/// The "Camera clock" row: the combo of clocks and, for a fixed offset, its text field.
void draw_camera_clock_row(GuiApp& app);

/// Failures in the window are written in pure red.
inline const ImVec4 kErrorRed{1.0f, 0.0f, 0.0f, 1.0f};

/// A job's progress bar across the row, labelled `label`, with "Stop" (or
/// "Stopping..." once asked) at its right end; true when "Stop" was clicked.
/// `id` keeps two jobs' buttons apart (bottom_panel.cpp).
bool draw_progress_with_stop(const char* id, float fraction, const std::string& label, bool stopping);

/// "Export…" in the bottom panel's row (export_row.cpp), and its progress or outcome beneath.
void draw_export_button(GuiApp& app, ImVec2 size);
void draw_export_status(GuiApp& app);
inline const ImVec4 kWarningAmber{1.0f, 0.75f, 0.0f, 1.0f};

/// Flags shared by the panels: placed by the program, never moved or resized by the user.
inline constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus;

}  // namespace tarnwick::gui
