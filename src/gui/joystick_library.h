// The joystick library GLFW loads on Windows, kept loaded until the process
// ends. glfwTerminate unloads it, and wine's XInput (8.0) unloads itself
// racily: its DllMain stops the library's device thread and waits for the
// thread's last signal, but the thread still runs a few instructions of the
// library after that signal, and the loader may unmap the code first. The
// program then faults on close, in that thread, at an address inside the
// library that is no longer there. A library that is never unloaded before
// the process ends has its threads stopped by the process's end instead.
#pragma once

namespace tarnwick::gui {

/// Pins whatever XInput library GLFW has loaded, so glfwTerminate only drops
/// GLFW's own reference; call after glfwInit. Nothing to do on Linux.
void keep_joystick_library_loaded();

}  // namespace tarnwick::gui
