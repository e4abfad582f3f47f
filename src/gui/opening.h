// The state the program opens in when started with arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "gui/core/gui_app.h"
#include "gui/core/window_arguments.h"
#include "tarnwick/error.h"

namespace tarnwick::gui {

/// Chooses the camera clock, sets the base, picks the source, picks the output folder, types
/// the Game PK and clicks "Fetch", in that order, skipping whatever the opening
/// leaves out.
void apply_opening(GuiApp& app, const OpeningState& opening);

}  // namespace tarnwick::gui
