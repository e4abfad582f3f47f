// POSIX child processes: posix_spawnp, pipes read with poll so neither stream
// can fill up and stall the child while we wait on the other.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

extern char** environ;

namespace tarnwick {
namespace {

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Close-on-exec, so children started at the same time by other threads never
// hold our write ends open (which would keep our reads from ever ending).
Result<Pipe> make_pipe(const std::filesystem::path& program) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return std::unexpected(Error::os(fmt::format("failed to start {}", path_text(program)), errno));
  }
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

std::vector<char*> make_argv(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::string& program_text) {
  program_text = path_text(program);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    posix_spawn_file_actions_t* actions) {
  std::string program_text;
  std::vector<char*> argv = make_argv(program, args, program_text);
  pid_t pid = 0;
  // posix_spawnp searches PATH only for names without a slash.
  int rc = ::posix_spawnp(&pid, program_text.c_str(), actions, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(Error::os(fmt::format("failed to start {}", program_text), rc));
  return pid;
}

Result<ExitStatus> wait_for(pid_t pid, const std::filesystem::path& program) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::unexpected(Error::os(fmt::format("failed to wait for {}", path_text(program)), errno));
    }
  }
  if (WIFEXITED(status)) return ExitStatus{WEXITSTATUS(status)};
  return ExitStatus{std::nullopt};
}

// How long a child may take to end after being asked before it is killed.
constexpr int kGraceMilliseconds = 5000;

/// A descriptor that becomes readable when the child ends, or -1 where the
/// kernel has none; the wait then looks at the child every few milliseconds.
Fd child_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return Fd();
#endif
}

/// Waits until the child has ended or `ms` have passed (-1: no limit), or
/// until a stop is requested. True when the child has ended; it stays a zombie
/// for wait_for to collect.
bool wait_exit(pid_t pid, const Fd& exit_fd, const StopSignal* stop, int ms) {
  const int stop_fd = stop != nullptr ? static_cast<int>(stop->wait_handle()) : -1;
  const bool polling = exit_fd.get() < 0 || (stop != nullptr && stop_fd < 0);
  for (int waited = 0;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    if ((ms >= 0 && waited >= ms) || (stop != nullptr && stop->requested())) return false;
    const int slice = polling ? 20 : ms < 0 ? -1 : ms - waited;
    std::array<pollfd, 2> fds{{{exit_fd.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), slice);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && fds[1].revents != 0) return false;
    if (slice > 0) waited += slice;
  }
}

/// Tells a child to end, once; kills it if it is still there after the grace period.
class Ender {
 public:
  explicit Ender(pid_t pid) : pid_(pid) {}
  /// Milliseconds the caller may wait before calling again: -1 for no limit.
  int poll_timeout() const { return asked_ ? 100 : -1; }
  void tick(bool stop_requested) {
    if (!stop_requested) return;
    const auto now = std::chrono::steady_clock::now();
    if (!asked_) {
      ::kill(pid_, SIGTERM);
      asked_at_ = now;
      asked_ = true;
    } else if (!killed_ && now - asked_at_ >= std::chrono::milliseconds(kGraceMilliseconds)) {
      ::kill(pid_, SIGKILL);
      killed_ = true;
    }
  }

 private:
  pid_t pid_;
  bool asked_ = false;
  bool killed_ = false;
  std::chrono::steady_clock::time_point asked_at_;
};

// Reads both pipes to their end, whichever has data first; a stop request
// ends the child, which closes them.
void drain(pid_t pid, Fd& out_fd, Fd& err_fd, std::string& out, std::string& err, const StopSignal* stop) {
  std::array<char, 65536> buffer;
  const int stop_fd = stop != nullptr ? static_cast<int>(stop->wait_handle()) : -1;
  Ender ender(pid);
  while (out_fd.get() >= 0 || err_fd.get() >= 0) {
    const bool stopping = stop != nullptr && stop->requested();
    ender.tick(stopping);
    // Once the request is seen, its descriptor stays readable: stop watching it.
    const int timeout = stop != nullptr && stop_fd < 0 ? 50 : ender.poll_timeout();
    std::array<pollfd, 3> fds{{{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0},
                               {stopping ? -1 : stop_fd, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Fd& fd = i == 0 ? out_fd : err_fd;
      std::string& sink = i == 0 ? out : err;
      ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        sink.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fd.reset();
      }
    }
  }
}

}  // namespace

Result<CapturedOutput> run_captured(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, const StopSignal* stop) {
  auto out_pipe = make_pipe(program);
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe(program);
  if (!err_pipe) return std::unexpected(err_pipe.error());

  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_pipe->write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_pipe->write.get(), STDERR_FILENO);

  auto pid = spawn(program, args, actions.get());
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (!pid) return std::unexpected(pid.error());

  CapturedOutput captured;
  drain(*pid, out_pipe->read, err_pipe->read, captured.out, captured.err, stop);
  auto status = wait_for(*pid, program);
  if (!status) return std::unexpected(status.error());
  captured.status = *status;
  return captured;
}

StopSignal::StopSignal() : wait_handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (wait_handle_ >= 0) ::close(static_cast<int>(wait_handle_));
}

void StopSignal::request() noexcept {
  requested_.store(true);
  const std::uint64_t one = 1;
  if (wait_handle_ >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(wait_handle_), &one, sizeof one);
  }
}

Result<ExitStatus> run_inherited(const std::filesystem::path& program,
                                 const std::vector<std::string>& args, const StopSignal* stop) {
  // A child that reads the console would take keys meant for us, or a shell loop's input.
  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  auto pid = spawn(program, args, actions.get());
  if (!pid) return std::unexpected(pid.error());
  if (stop != nullptr) {
    const Fd exit_fd = child_exit_fd(*pid);
    if (!wait_exit(*pid, exit_fd, stop, -1)) {
      ::kill(*pid, SIGTERM);
      if (!wait_exit(*pid, exit_fd, nullptr, kGraceMilliseconds)) ::kill(*pid, SIGKILL);
    }
  }
  return wait_for(*pid, program);
}

bool fits_command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // The kernel refuses any one argument of 32 pages or more (MAX_ARG_STRLEN)
  // and all of them with the environment beyond ARG_MAX; half of that leaves
  // room for what the environment may grow to.
  constexpr std::size_t kOneArgument = 32 * 4096;
  const long arg_max = ::sysconf(_SC_ARG_MAX);
  const std::size_t budget = std::min<std::size_t>(arg_max > 0 ? static_cast<std::size_t>(arg_max) : 131072,
                                                   std::size_t{2} << 20) / 2;
  std::size_t total = path_text(program).size() + 1 + sizeof(char*);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    total += std::char_traits<char>::length(*entry) + 1 + sizeof(char*);
  }
  for (const std::string& arg : args) {
    if (arg.size() + 1 >= kOneArgument) return false;
    total += arg.size() + 1 + sizeof(char*);
  }
  return total <= budget;
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(Error::os("cannot get current exe path", error));
  return path;
}

std::string executable_name(std::string_view stem) { return std::string(stem); }

std::optional<std::string> environment_variable(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

}  // namespace tarnwick
