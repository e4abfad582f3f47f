// Starting the stand-in service with posix_spawn and reading its URL from a pipe.
#include "support/loopback_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace tarnwick::testing {
namespace {

#ifdef TARNWICK_SERVICE_PATH
constexpr const char* kServicePath = TARNWICK_SERVICE_PATH;
#else
constexpr const char* kServicePath = "tarnwick_service";
#endif

// A service that never prints its URL must fail the test, not hang it.
constexpr int kStartupWaitMs = 20'000;

std::runtime_error failure(const std::string& what) {
  return std::runtime_error("tarnwick_service: " + what + ": " + std::strerror(errno));
}

/// Reads up to the first line feed; empty when the service closed its output first.
std::string read_first_line(int fd) {
  std::string line;
  char c = 0;
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kStartupWaitMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) throw std::runtime_error("tarnwick_service printed no URL in time");
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

LoopbackService::LoopbackService(const std::filesystem::path& folder) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw failure("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);

  std::vector<std::string> args = {kServicePath, folder.string(), "--port", "0"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const int spawned = ::posix_spawn(&pid_, kServicePath, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  output_ = pipe_fds[0];
  if (spawned != 0) {
    errno = spawned;
    pid_ = -1;
    ::close(output_);
    throw failure(std::string("cannot start ") + kServicePath);
  }

  try {
    url_ = read_first_line(output_);
  } catch (...) {
    stop();
    throw;
  }
  if (url_.empty()) {
    stop();
    throw std::runtime_error("tarnwick_service ended without printing its URL");
  }
}

LoopbackService::~LoopbackService() { stop(); }

std::optional<int> LoopbackService::stop() {
  std::optional<int> code;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) code = WEXITSTATUS(status);
    pid_ = -1;
  }
  if (output_ >= 0) {
    ::close(output_);
    output_ = -1;
  }
  return code;
}

}  // namespace tarnwick::testing
