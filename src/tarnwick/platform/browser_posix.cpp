// xdg-open, started through a shell that leaves it running in the background:
// the browser it starts may stay in the foreground for as long as it is open,
// and the caller (the window) must not wait for it.
#include "tarnwick/platform/browser.h"

#include <system_error>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

Result<void> open_in_browser(const std::filesystem::path& file) {
  std::error_code ignored;
  const std::filesystem::path full = std::filesystem::absolute(file, ignored);
  // The path is the script's argument, never part of its text.
  const std::string script =
      "command -v xdg-open >/dev/null 2>&1 || exit 127\n"
      "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &\n";
  auto done = run_captured("/bin/sh", {"-c", script, "sh", path_text(full.empty() ? file : full)});
  if (!done) return std::unexpected(done.error());
  if (done->status.code == 127) return std::unexpected(Error::text("xdg-open was not found on PATH"));
  if (!done->status.success()) {
    return std::unexpected(Error::text(fmt::format("cannot open {} (code {})", path_text(file), done->status.render())));
  }
  return {};
}

}  // namespace tarnwick
