// Child processes started from an argument list, never through a shell.
// The platform implementations live in process_posix.cpp and process_windows.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick {

/// How a child ended: an exit code, or none when a signal ended it.
struct ExitStatus {
  std::optional<int> code;

  bool success() const { return code == 0; }
  /// "Some(1)", or "None" without an exit code.
  std::string render() const;
};

struct CapturedOutput {
  ExitStatus status;
  std::string out;
  std::string err;
};

/// A request to stop the children a run waits for, made from a signal
/// handler, a console handler or another thread. Once made it stays made.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  /// Async-signal-safe.
  void request() noexcept;
  bool requested() const noexcept { return requested_.load(); }
  /// What a waiting thread watches: a descriptor that becomes readable, or an event handle.
  std::intptr_t wait_handle() const noexcept { return wait_handle_; }

 private:
  std::atomic<bool> requested_{false};
  std::intptr_t wait_handle_;
};

/// Runs `program` with standard input connected to nothing, collects standard
/// output and standard error in full, and waits for it. A program without a
/// slash in its name is looked up on PATH (on Windows, by the system's
/// program search, which also adds ".exe"). The error names the program. When
/// `stop` is requested meanwhile, the child is told to end (and ended for good
/// if it lingers); what it wrote and its status are returned as usual.
Result<CapturedOutput> run_captured(const std::filesystem::path& program,
                                    const std::vector<std::string>& args,
                                    const StopSignal* stop = nullptr);

/// Runs `program` with standard input connected to nothing and standard output
/// and error on this process's own, and waits for it. When `stop` is requested
/// meanwhile, the child is told to end (and ended for good if it lingers); its
/// status is returned as usual.
Result<ExitStatus> run_inherited(const std::filesystem::path& program,
                                 const std::vector<std::string>& args,
                                 const StopSignal* stop = nullptr);

/// Whether `program` with `args` stays safely within what this platform lets
/// one command line hold: Windows's 32,767 characters for the whole quoted
/// line, or on Linux the kernel's bound on one argument and half of what all of
/// them and the environment may take together.
bool fits_command_line(const std::filesystem::path& program, const std::vector<std::string>& args);

/// Path of the running program's executable.
Result<std::filesystem::path> current_executable();

/// File names of the tools on this platform ("ffmpeg" here, "ffmpeg.exe" on Windows).
std::string executable_name(std::string_view stem);

/// The value of an environment variable as UTF-8, or nothing when it is not
/// set. On Linux the bytes come as they are (callers check them); on Windows a
/// value that is not valid UTF-16 counts as not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace tarnwick
