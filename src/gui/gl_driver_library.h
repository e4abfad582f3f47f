// The OpenGL driver that Mesa loads for the window, kept loaded until the
// process ends in the sanitizer build. Mesa unloads its DRI driver when the
// window system shuts down; the leak check at exit then finds the driver's
// leftover allocations with no module to name (so no suppression can match
// them) and, now and then, without the driver's globals that still pointed
// at them. Kept loaded, they are the driver's and tests/lsan.supp names it.
#pragma once

namespace tarnwick::gui {

/// Pins the DRI driver behind the current GL context; call once the context
/// is current. Does nothing outside the address-sanitizer build and on Windows.
void keep_gl_driver_loaded();

}  // namespace tarnwick::gui
