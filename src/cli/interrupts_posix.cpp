// SIGINT and SIGTERM: the handler may do almost nothing, so it records the
// signal and makes the stop request, which is safe to make from a handler.
#include <csignal>

#include "cli/interrupts.h"

namespace tarnwick::cli {
namespace {

// A handler cannot reach an object: these two are the process-wide state it needs.
volatile std::sig_atomic_t received = 0;
StopSignal* target = nullptr;

struct sigaction previous_int {};
struct sigaction previous_term {};

void on_signal(int signal) {
  received = signal;
  if (target != nullptr) target->request();
}

}  // namespace

InterruptWatch::InterruptWatch(StopSignal& stop) {
  target = &stop;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGTERM, &action, &previous_term);
}

InterruptWatch::~InterruptWatch() {
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
  target = nullptr;
}

int InterruptWatch::exit_status() const { return 128 + (received == 0 ? SIGINT : static_cast<int>(received)); }

}  // namespace tarnwick::cli
