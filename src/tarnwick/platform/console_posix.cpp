// Linux consoles take UTF-8 as it is.
#include "tarnwick/platform/console.h"

namespace tarnwick {

void write_console(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace tarnwick
