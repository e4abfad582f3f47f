// The desktop program from window creation to the end of the last background job.
#pragma once

#include "gui/opening.h"

namespace tarnwick::gui {

/// Opens the window, applies `opening`, runs until the window is closed (or
/// the program is asked to end: see termination.h) and shuts down. Returns the exit status: 1 when
/// the window or its OpenGL context cannot be created, after an "Error: " line
/// on standard error; 0 otherwise.
int run_desktop(const OpeningState& opening);

}  // namespace tarnwick::gui
