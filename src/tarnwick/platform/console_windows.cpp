// Windows consoles: WriteConsoleW for a console window, the bytes unchanged
// (UTF-8) for a pipe or a file, as Linux tools and editors expect.
#include "tarnwick/platform/console.h"

#include <io.h>
#include <windows.h>

#include "tarnwick/platform/wide_text.h"

namespace tarnwick {

void write_console(std::FILE* stream, std::string_view text) {
  std::fflush(stream);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // The console takes line feeds as line ends; no carriage returns needed.
    const std::wstring wide = widen(text);
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace tarnwick
