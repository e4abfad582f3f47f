// A signal handler may do almost nothing, so it only writes one byte into a
// pipe; a helper thread reads it and wakes the window's event loop.
#include "gui/termination.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::gui {
namespace {

constexpr char kTerminate = 't';
constexpr char kQuit = 'q';

// The handler cannot reach an object, so the pipe's write end is the one
// piece of process-wide state. Only one TerminationWatch exists at a time.
volatile std::sig_atomic_t handler_pipe = -1;

void on_sigterm(int) {
  const int fd = handler_pipe;
  if (fd >= 0) {
    const char byte = kTerminate;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
}

}  // namespace

TerminationWatch::TerminationWatch(std::function<void()> wake) : wake_(std::move(wake)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return;  // without the pipe SIGTERM keeps its default: the program just ends
  }
  pipe_read_ = fds[0];
  pipe_write_ = fds[1];
  watcher_ = std::thread([this] { watch(); });
  handler_pipe = pipe_write_;
  struct sigaction action {};
  action.sa_handler = on_sigterm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &previous_);
}

TerminationWatch::~TerminationWatch() {
  if (pipe_write_ < 0) {
    return;
  }
  sigaction(SIGTERM, &previous_, nullptr);
  handler_pipe = -1;
  const char byte = kQuit;
  [[maybe_unused]] const ssize_t written = ::write(pipe_write_, &byte, 1);
  watcher_.join();
  ::close(pipe_read_);
  ::close(pipe_write_);
}

void TerminationWatch::watch() {
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(pipe_read_, &byte, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got != 1 || byte == kQuit) {
      return;
    }
    (void)notice_.first.send(true);
    wake_();
  }
}

bool TerminationWatch::requested() {
  if (!requested_ && notice_.second.try_recv()) requested_ = true;
  return requested_;
}

}  // namespace tarnwick::gui
