// tarnwick_cli: cuts a game recording into one clip per pitch, unattended.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  auto parsed = tarnwick::cli::parse_command_line(words);
  if (!parsed.args) return parsed.exit_status;
  return tarnwick::cli::run(*parsed.args);
}
