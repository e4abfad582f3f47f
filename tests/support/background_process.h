// A program left running while a test works with it (a display server, the
// desktop program), stopped and reaped when the test is done with it.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwick::testing {

/// How a child ended: its exit code, or the signal that killed it.
struct ChildExit {
  std::optional<int> code;
  std::optional<int> signal;
};

class BackgroundProcess {
 public:
  /// Starts `program` (looked up on PATH without a slash) with this process's
  /// environment plus `environment`, standard input on /dev/null and both
  /// output streams appended to `log` (or /dev/null). Fails the test and
  /// returns a process that is not running when it cannot start.
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& environment = {},
                    const std::filesystem::path& log = "/dev/null");
  /// Kills the child if it still runs and reaps it.
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  /// True until the child has ended (and was reaped by this object).
  bool running();
  void send_signal(int signal);
  /// Waits up to `limit` for the child to end; nothing when it still runs.
  std::optional<ChildExit> wait_for(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<ChildExit> exit_;
};

}  // namespace tarnwick::testing
