// One unattended run: from parsed arguments to saved clips.
#pragma once

#include "cli/args.h"

namespace tarnwick::cli {

/// Runs the whole job and returns the exit status: 0 when every clip was
/// handled, 1 after printing "Error: " and the first failure, 130 or 143 when
/// an interrupt (Ctrl-C or a termination request) stopped the cutting.
int run(const Args& args);

}  // namespace tarnwick::cli
