// tarnwick_cli: cuts a game recording into one clip per pitch, unattended.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run.h"
#include "tarnwick/platform/command_words.h"
#include "tarnwick/platform/console.h"

namespace {

int run_words(const std::vector<std::string>& words) {
  auto parsed = tarnwick::cli::parse_command_line(words);
  if (!parsed.output.empty()) tarnwick::print_console(stdout, "{}", parsed.output);
  if (!parsed.error.empty()) tarnwick::print_console(stderr, "{}", parsed.error);
  if (!parsed.args) return parsed.exit_status;
  return tarnwick::cli::run(*parsed.args);
}

}  // namespace

int main(int argc, char** argv) { return run_words(tarnwick::command_words(argc, argv)); }
