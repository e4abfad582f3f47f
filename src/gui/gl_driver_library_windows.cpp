// opengl32 and its driver stay loaded on Windows, and the sanitizers are Linux's.
#include "gui/gl_driver_library.h"

namespace tarnwick::gui {

void keep_gl_driver_loaded() {}

}  // namespace tarnwick::gui
