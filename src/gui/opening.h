// The state the program opens in when started with arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "gui/core/gui_app.h"
#include "tarnwick/error.h"

namespace tarnwick::gui {

struct OpeningState {
  std::optional<CameraClock> camera_clock;  ///< chosen before the source is read
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> output_dir;
  std::optional<std::uint32_t> game_pk;  ///< typed in and fetched
  /// "--calibration-offset N": "Base (s)" set to N, the slider left at 0.
  std::optional<double> calibration_base;
  /// "--calibration-offset auto": "Find offset" once the source is loaded and the clips are fetched.
  bool find_offset = false;
};

/// The value of "--calibration-offset": "auto", or seconds that "Base (s)"
/// can hold (a decimal number, sign allowed, within ±21600).
struct OpeningOffset {
  std::optional<double> base;  ///< none for "auto"
};
/// Reads `text` as the value of "--calibration-offset"; an error text when it is neither.
Result<OpeningOffset> parse_opening_offset(std::string_view text);

/// Chooses the camera clock, sets the base, picks the source, picks the output folder, types
/// the Game PK and clicks "Fetch", in that order, skipping whatever the opening
/// leaves out.
void apply_opening(GuiApp& app, const OpeningState& opening);

}  // namespace tarnwick::gui
