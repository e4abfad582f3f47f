// UTF-8 and the UTF-16 of the Windows API, converted at the Windows edges only
// (command line, environment, console, child processes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// UTF-16 for the Windows API; ill-formed bytes become U+FFFD.
std::wstring widen(std::string_view text);

/// UTF-8 of UTF-16 text; nothing when it holds an unpaired surrogate.
std::optional<std::string> narrow(std::wstring_view text);

/// UTF-8 of UTF-16 text, an unpaired surrogate becoming U+FFFD: for text that is only shown.
std::string narrow_lossy(std::wstring_view text);

}  // namespace tarnwick
