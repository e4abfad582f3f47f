// tarnwick [SOURCE] [--output DIR] [--game-pk N] [--camera-clock CLOCK] [--calibration-offset auto|S]:
// the desktop program.
#include "gui/core/window_arguments.h"
#include "gui/desktop.h"
#include "tarnwick/platform/command_words.h"
#include "tarnwick/platform/console.h"

int main(int argc, char** argv) {
  const tarnwick::gui::WindowArguments read =
      tarnwick::gui::parse_window_arguments(tarnwick::command_words(argc, argv));
  if (!read.output.empty()) tarnwick::print_console(stdout, "{}", read.output);
  if (!read.error.empty()) tarnwick::print_console(stderr, "{}", read.error);
  if (!read.opening) return read.exit_status;
  return tarnwick::gui::run_desktop(*read.opening);
}
