// The command line of tarnwick_cli: its options, help and version, and the
// checks that turn a malformed command line into a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"

namespace tarnwick::cli {

/// What parsing decided: run with these arguments, or exit at once with a
/// status after printing `output` (help, version) and `error` (a usage error).
struct ParseOutcome {
  std::optional<Args> args;  ///< present when the run should go on
  int exit_status = 0;       ///< 0 after help or version, 2 after a usage error
  std::string output;        ///< for standard output: the help or version text
  std::string error;         ///< for standard error: the usage error, with the usage
};

/// Parses argv (without the program name). Prints nothing: the caller prints
/// `output` and `error` as they are.
ParseOutcome parse_command_line(const std::vector<std::string>& words);

}  // namespace tarnwick::cli
