// The command line of tarnwick_cli: its options, help and version, and the
// checks that turn a malformed command line into a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/args.h"

namespace tarnwick::cli {

/// What parsing decided: run with these arguments, or exit at once with a status.
struct ParseOutcome {
  std::optional<Args> args;  ///< present when the run should go on
  int exit_status = 0;       ///< 0 after help or version, 2 after a usage error
};

/// Parses argv (without the program name); prints help, version or the usage
/// error itself.
ParseOutcome parse_command_line(const std::vector<std::string>& words);

}  // namespace tarnwick::cli
