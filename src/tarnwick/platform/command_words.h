// The words a program was started with, as UTF-8, on every platform.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

/// The arguments after the program's name. On Windows they are read from the
/// UTF-16 command line: `argv` holds them in the ANSI code page, which loses
/// every character outside it.
std::vector<std::string> command_words(int argc, char** argv);

}  // namespace tarnwick
