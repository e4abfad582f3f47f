// SIGTERM. A signal handler may do almost nothing, so it only writes one byte
// into a pipe; a helper thread reads it and wakes the window's event loop.
#include "gui/termination.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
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

struct TerminationWatch::Platform {
  struct sigaction previous {};
  int pipe_read = -1;
  int pipe_write = -1;
  std::thread watcher;
};

TerminationWatch::TerminationWatch(std::function<void()> wake) : wake_(std::move(wake)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return;  // without the pipe SIGTERM keeps its default: the program just ends
  }
  platform_ = std::make_unique<Platform>();
  Platform& platform = *platform_;
  platform.pipe_read = fds[0];
  platform.pipe_write = fds[1];
  platform.watcher = std::thread([this, read_end = fds[0]] {
    for (;;) {
      char byte = 0;
      const ssize_t got = ::read(read_end, &byte, 1);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got != 1 || byte == kQuit) {
        return;
      }
      notify();
    }
  });
  handler_pipe = platform.pipe_write;
  struct sigaction action {};
  action.sa_handler = on_sigterm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &platform.previous);
}

TerminationWatch::~TerminationWatch() {
  if (!platform_) {
    return;
  }
  Platform& platform = *platform_;
  sigaction(SIGTERM, &platform.previous, nullptr);
  handler_pipe = -1;
  const char byte = kQuit;
  [[maybe_unused]] const ssize_t written = ::write(platform.pipe_write, &byte, 1);
  platform.watcher.join();
  ::close(platform.pipe_read);
  ::close(platform.pipe_write);
}

}  // namespace tarnwick::gui
