// tarnwick_cli: cuts a game recording into one clip per pitch, unattended.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run.h"

namespace {

int run_words(const std::vector<std::string>& words) {
  auto parsed = tarnwick::cli::parse_command_line(words);
  if (!parsed.args) return parsed.exit_status;
  return tarnwick::cli::run(*parsed.args);
}

}  // namespace

#ifdef _WIN32
#include "tarnwick/wide_text.h"

// The UTF-16 command line: a narrow main would get it in the ANSI code page,
// which loses every character outside it.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(tarnwick::narrow_lossy(argv[i]));
  return run_words(words);
}
#else
int main(int argc, char** argv) { return run_words(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
