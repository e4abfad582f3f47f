// The window's opening arguments: the words the program was started with,
// read by CLI11 into the state it opens in, or into a usage error or the
// help. Reading prints nothing, so it is tested without starting the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/camera_clock.h"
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

/// What reading the words decided: open with this state, or exit at once.
struct WindowArguments {
  std::optional<OpeningState> opening;  ///< present when the window should open
  int exit_status = 0;                  ///< 0 after --help, 2 after a usage error
  std::string output;                   ///< the help, for standard output
  std::string error;                    ///< the usage error, for standard error
};

/// Reads the arguments after the program's name, as UTF-8.
WindowArguments parse_window_arguments(const std::vector<std::string>& words);

}  // namespace tarnwick::gui
