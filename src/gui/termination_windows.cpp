// Ctrl-C and Ctrl-Break in the program's console. Windows runs a console
// control handler on a thread of its own; it only sets an event, and a helper
// thread that waits on it wakes the window's event loop, as the signal pipe
// does on Linux.
#include "gui/termination.h"

#include <atomic>
#include <thread>

#include <windows.h>

namespace tarnwick::gui {
namespace {

// The handler cannot reach an object, so the event is the one piece of
// process-wide state. Only one TerminationWatch exists at a time.
std::atomic<HANDLE> handler_event = nullptr;

BOOL WINAPI on_console_control(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
    return FALSE;  // closing the console, logging off: Windows' default handling
  }
  if (HANDLE event = handler_event.load()) {
    SetEvent(event);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

struct TerminationWatch::Platform {
  HANDLE request = nullptr;  ///< set by the console handler
  HANDLE quit = nullptr;     ///< set by the destructor
  std::thread watcher;
};

TerminationWatch::TerminationWatch(std::function<void()> wake) : wake_(std::move(wake)) {
  // Auto-reset: one wake per Ctrl-C.
  HANDLE request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (request == nullptr || quit == nullptr) {
    // Without the events Ctrl-C keeps its default: the program just ends.
    if (request != nullptr) CloseHandle(request);
    if (quit != nullptr) CloseHandle(quit);
    return;
  }
  platform_ = std::make_unique<Platform>();
  platform_->request = request;
  platform_->quit = quit;
  platform_->watcher = std::thread([this, request, quit] {
    const HANDLE events[] = {request, quit};
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
      notify();
    }
  });
  handler_event = request;
  SetConsoleCtrlHandler(on_console_control, TRUE);
}

TerminationWatch::~TerminationWatch() {
  if (!platform_) {
    return;
  }
  SetConsoleCtrlHandler(on_console_control, FALSE);
  handler_event = nullptr;
  SetEvent(platform_->quit);
  platform_->watcher.join();
  CloseHandle(platform_->request);
  CloseHandle(platform_->quit);
}

}  // namespace tarnwick::gui
