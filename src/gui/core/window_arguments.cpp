#include "gui/core/window_arguments.h"

#include <cmath>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "gui/core/calibration.h"
#include "tarnwick/calibration_offset.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {

Result<OpeningOffset> parse_opening_offset(std::string_view text) {
  // Read as the command line reads it; the window's base has a range of its own.
  const auto offset = parse_calibration_offset(text);
  if (!offset || (offset->seconds && std::abs(*offset->seconds) > kMaxCalibrationBase)) {
    return std::unexpected(Error::number(fmt::format("must be auto or a number of seconds from {0:.0f} to {1:.0f}",
                                             -kMaxCalibrationBase, kMaxCalibrationBase)));
  }
  return OpeningOffset{offset->seconds};
}

namespace {

constexpr const char* kUsage = "Usage: tarnwick [OPTIONS] [SOURCE]";

/// Malformed arguments end the program as they end the command-line program:
/// the complaint and the usage on standard error, and status 2.
WindowArguments usage_error(const CLI::ParseError& error) {
  return {std::nullopt, 2, "", fmt::format("error: {}\n\n{}\n\nFor more information, try '--help'.\n", error.what(), kUsage)};
}

}  // namespace

WindowArguments parse_window_arguments(const std::vector<std::string>& words) {
  CLI::App cli{"Tarnwick: cut the recording of a baseball game into one clip per pitch.\n"
               "The arguments open the window as if the camera clock had been chosen, the\n"
               "source and output folder picked, the Game PK typed and \"Fetch\" clicked,\n"
               "in that order.",
               "tarnwick"};
  std::string source;
  std::string output;
  std::uint32_t game_pk = 0;
  std::string camera_clock;
  std::string calibration_offset;
  CLI::Option* source_option =
      cli.add_option("SOURCE", source, "Video file or folder of mp4 (or else mov) files to open");
  CLI::Option* output_option =
      cli.add_option("-o,--output", output, "Folder the clips are written to")->option_text("DIR");
  CLI::Option* game_pk_option =
      cli.add_option("--game-pk", game_pk, "Game PK whose pitch list is fetched")->option_text("N");
  CLI::Option* clock_option =
      cli.add_option("--camera-clock", camera_clock,
                     "How the camera's clock was set: eastern (the default), central, mountain, pacific, "
                     "alaska, arizona, hawaii, utc, auto (the file's own creation date and offset), or a fixed "
                     "offset from UTC as +HH:MM or -HH:MM")
          ->option_text("CLOCK")
          ->check([](const std::string& text) {
            auto clock = CameraClock::parse(text);
            return clock ? std::string() : clock.error().display();
          });
  CLI::Option* offset_option =
      cli.add_option("--calibration-offset", calibration_offset,
                     "auto to find the calibration offset from the video once the source is loaded and the "
                     "clips are fetched, or seconds (-21600 to 21600) to start \"Base (s)\" at")
          ->option_text("auto|SECONDS")
          ->check([](const std::string& text) {
            auto offset = parse_opening_offset(text);
            return offset ? std::string() : offset.error().display();
          });
  try {
    // The parser takes the words last first.
    cli.parse(std::vector<std::string>(words.rbegin(), words.rend()));
  } catch (const CLI::Success& done) {
    // --help, the one way to succeed here.
    return {std::nullopt, done.get_exit_code(), cli.help(), ""};
  } catch (const CLI::ParseError& error) {
    return usage_error(error);
  }

  OpeningState opening;
  if (clock_option->count() > 0) {
    opening.camera_clock = *CameraClock::parse(camera_clock);
  }
  if (source_option->count() > 0) {
    opening.source = text_path(source);
  }
  if (output_option->count() > 0) {
    opening.output_dir = text_path(output);
  }
  if (game_pk_option->count() > 0) {
    opening.game_pk = game_pk;
  }
  if (offset_option->count() > 0) {
    const OpeningOffset offset = *parse_opening_offset(calibration_offset);
    opening.calibration_base = offset.base;
    opening.find_offset = !offset.base;
  }
  return {std::move(opening), 0, "", ""};
}

}  // namespace tarnwick::gui
