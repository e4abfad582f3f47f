// Opening a file in the system's web browser, as a double click would: the
// desktop's handler on Linux (xdg-open), the shell's on Windows.
#pragma once

#include <filesystem>

#include "tarnwick/error.h"

namespace tarnwick {

/// Hands `file` to the system to open and returns once it is handed over,
/// without waiting for the browser. The error says why it could not be.
Result<void> open_in_browser(const std::filesystem::path& file);

}  // namespace tarnwick
