// Errors of the Windows API with the system's own sentences (Windows builds only).
#pragma once

#include <string>

#include "tarnwick/error.h"

namespace tarnwick {

/// An Os error for a Windows error code; by default the thread's last error.
Error windows_error(std::string context, unsigned long code);
Error windows_error(std::string context);

}  // namespace tarnwick
