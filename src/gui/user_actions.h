// What the window's buttons do, shared with the opening arguments so that
// `tarnwick SOURCE --output DIR --game-pk N` behaves exactly like the clicks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "gui/core/gui_app.h"

namespace tarnwick::gui {

/// "Source File" / "Source Dir" picked a path; ignored while a pick is still loading.
void choose_source(GuiApp& app, std::filesystem::path source);
/// "Output Dir" picked a folder; nothing else happens until "Clip!".
void choose_output_dir(GuiApp& app, std::filesystem::path folder);
/// A number typed into the Game PK field, then "Fetch" clicked.
void fetch_game(GuiApp& app, std::uint32_t game_pk);
/// A clock chosen in "Camera clock" (or typed as its fixed offset).
void choose_camera_clock(GuiApp& app, CameraClock clock);
/// Text typed into "Recording start": empty takes the files' own dates, a
/// whole start is taken at once, half-typed text changes nothing yet.
void type_recording_start(GuiApp& app, std::string text);
/// A choice in "Timeline".
void choose_timeline(GuiApp& app, TimelineMode mode);
/// "Reset Previews": a new generation, requested afresh around the slider's value.
void reset_previews_now(GuiApp& app);

}  // namespace tarnwick::gui
