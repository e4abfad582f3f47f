/*
 * Starts a child with posix_spawnp and follows it until it has been reaped. running() is the
 * centre: it polls the child without blocking and stores the outcome in exit_, and the destructor,
 * send_signal and wait_for go through it before they act. Once exit_ is set the process id is no
 * longer used, since the system may have given it to another process.
 */
#include "support/background_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace tarnwick::testing {
namespace {

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // Entries that are overridden are left out here and appended below, so a name never appears
    // twice with two values.
    const std::string name = text.substr(0, text.find('='));
    if (!overrides.contains(name)) {
      entries.push_back(text);
    }
  }
  for (const auto& [name, value] : overrides) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

// The pointers refer into `texts`, which must stay alive and unchanged while they are used. The
// closing null marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

// Exit code 7 gives {7, none}; death by SIGKILL gives {none, 9}.
ChildExit decode(int status) {
  if (WIFEXITED(status)) {
    return {WEXITSTATUS(status), std::nullopt};
  }
  return {std::nullopt, WIFSIGNALED(status) ? std::optional<int>(WTERMSIG(status)) : std::nullopt};
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& environment,
                                     const std::filesystem::path& log) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = merged_environment(environment);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order they were added, so standard output is already the log when
  // standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawnp returns the error number instead of setting errno.
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
    pid_ = -1;
    // With an outcome already stored, running() is false and no signal is ever sent to process id
    // -1, which would address every process we may signal. 127 is the code shells use for a
    // command not found.
    exit_ = ChildExit{127, std::nullopt};
  }
}

BackgroundProcess::~BackgroundProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // A signal handler can interrupt the wait, so it is repeated until the child is reaped and
    // leaves no zombie.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool BackgroundProcess::running() {
  if (exit_) {
    return false;
  }
  int status = 0;
  // WNOHANG makes this return 0 while the child still runs. A child can be reaped only once, hence
  // the stored outcome checked above.
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    exit_ = decode(status);
  }
  return !exit_;
}

void BackgroundProcess::send_signal(int signal) {
  if (running()) {
    ::kill(pid_, signal);
  }
}

std::optional<ChildExit> BackgroundProcess::wait_for(std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // The child is polled before the clock is read, so even a limit of zero notices one that has
  // already ended. The pause between polls can stretch the wait slightly past the limit.
  while (running()) {
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_;
}

}  // namespace tarnwick::testing
