// Console control events: Ctrl-C counts as SIGINT, Ctrl-Break and closing the
// console window (or logging off, shutting down) as SIGTERM, so the run stops
// and exits as it does on Linux.
#include <windows.h>

#include <atomic>

#include "cli/interrupts.h"

namespace tarnwick::cli {
namespace {

constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;

// The handler runs on a thread the system starts and cannot reach an object:
// these are the process-wide state it needs.
std::atomic<int> received{0};
std::atomic<StopSignal*> target{nullptr};
HANDLE watch_ended = nullptr;  // set when the watch ends: the run has cleaned up

BOOL WINAPI on_event(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT;
  int expected = 0;
  received.compare_exchange_strong(expected, interrupt ? kSigInt : kSigTerm);
  if (StopSignal* stop = target.load()) stop->request();
  // After a close, logoff or shutdown event the system ends the process as soon
  // as the handler returns: hold it until the run has removed its partial clip.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::WaitForSingleObject(watch_ended, 4000);
  }
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch(StopSignal& stop) {
  if (watch_ended == nullptr) watch_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(watch_ended);
  target = &stop;
  ::SetConsoleCtrlHandler(on_event, TRUE);
}

InterruptWatch::~InterruptWatch() {
  ::SetConsoleCtrlHandler(on_event, FALSE);
  target = nullptr;
  ::SetEvent(watch_ended);
}

int InterruptWatch::exit_status() const { return 128 + (received == 0 ? kSigInt : received.load()); }

}  // namespace tarnwick::cli
