// GLFW reads joysticks on Linux through /dev/input itself: no library and no
// thread of its own to keep.
#include "gui/joystick_library.h"

namespace tarnwick::gui {

void keep_joystick_library_loaded() {}

}  // namespace tarnwick::gui
