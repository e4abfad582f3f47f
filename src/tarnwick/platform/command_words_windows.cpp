// The command line as the system keeps it, in UTF-16, split by the same rules
// the C runtime uses for argv.
#include "tarnwick/platform/command_words.h"

#include <windows.h>
#include <shellapi.h>

#include "tarnwick/platform/wide_text.h"

namespace tarnwick {

std::vector<std::string> command_words(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);  // out of memory: the narrow words
  std::vector<std::string> words;
  for (int i = 1; i < count; ++i) words.push_back(narrow_lossy(wide[i]));
  ::LocalFree(wide);
  return words;
}

}  // namespace tarnwick
