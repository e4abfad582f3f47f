// The shell's "open" of the file, which starts the browser that .html files
// belong to and returns at once.
#include "tarnwick/platform/browser.h"

#include <windows.h>

#include <shellapi.h>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/wide_text.h"

namespace tarnwick {

Result<void> open_in_browser(const std::filesystem::path& file) {
  std::error_code ignored;
  const std::filesystem::path full = std::filesystem::absolute(file, ignored);
  const HINSTANCE done = ShellExecuteW(nullptr, L"open", (full.empty() ? file : full).c_str(), nullptr, nullptr,
                                       SW_SHOWNORMAL);
  // Values above 32 are success; the rest are the shell's error codes.
  const auto code = reinterpret_cast<INT_PTR>(done);
  if (code <= 32) {
    return std::unexpected(Error::text(fmt::format("cannot open {} (shell error {})", path_text(file), code)));
  }
  return {};
}

}  // namespace tarnwick
