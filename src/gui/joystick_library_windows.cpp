// Pins the XInput library GLFW picked; GLFW tries these names in this order
// and keeps the first that loads, so at most one of them is loaded by it.
#include "gui/joystick_library.h"

#include <initializer_list>

#include <windows.h>

namespace tarnwick::gui {

void keep_joystick_library_loaded() {
  for (const wchar_t* name :
       {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", L"xinput1_2.dll", L"xinput1_1.dll"}) {
    HMODULE library = nullptr;
    // Fails for a library that is not loaded, which is then nobody's to unload.
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &library);
  }
}

}  // namespace tarnwick::gui
