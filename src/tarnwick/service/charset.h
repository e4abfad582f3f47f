// Turning a response body into UTF-8 text in the character set its
// Content-Type names. Bad bytes become U+FFFD so a body is always readable.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

/// The charset parameter of a Content-Type value, lower-cased, or "" when there is none.
std::string charset_of(std::string_view content_type);

/// Decodes `bytes` to UTF-8. UTF-8 when the charset is empty or unknown; the
/// Latin-1 family (iso-8859-1, latin1, us-ascii, windows-1252, ...) is read as
/// windows-1252, the way browsers read those labels.
std::string decode_text(std::string_view bytes, std::string_view charset);

}  // namespace tarnwick
