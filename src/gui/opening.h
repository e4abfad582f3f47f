// The state the program opens in when started with arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "gui/core/gui_app.h"

namespace tarnwick::gui {

struct OpeningState {
  std::optional<CameraClock> camera_clock;  ///< chosen before the source is read
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> output_dir;
  std::optional<std::uint32_t> game_pk;  ///< typed in and fetched
};

/// Chooses the camera clock, picks the source, picks the output folder, types
/// the Game PK and clicks "Fetch", in that order, skipping whatever the opening
/// leaves out.
void apply_opening(GuiApp& app, const OpeningState& opening);

}  // namespace tarnwick::gui
