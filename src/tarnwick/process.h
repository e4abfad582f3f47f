// Child processes started from an argument list, never through a shell.
// The platform implementation lives in process_posix.cpp.
#pragma once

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

/// Runs `program` with standard input connected to nothing, collects standard
/// output and standard error in full, and waits for it. A program without a
/// slash in its name is looked up on PATH. The error names the program.
Result<CapturedOutput> run_captured(const std::filesystem::path& program,
                                    const std::vector<std::string>& args);

/// Runs `program` on this process's own standard streams and waits for it.
Result<ExitStatus> run_inherited(const std::filesystem::path& program,
                                 const std::vector<std::string>& args);

/// Path of the running program's executable.
Result<std::filesystem::path> current_executable();

/// File names of the tools on this platform ("ffmpeg" here, "ffmpeg.exe" on Windows).
std::string executable_name(std::string_view stem);

}  // namespace tarnwick
