// Reading UTF-8 one character at a time, for names and settings that arrive
// as bytes and may not be well formed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick {

/// One character read from UTF-8 text; `code` is empty for a byte that does not
/// start a well-formed sequence (overlong forms and surrogates included), which
/// then counts as one character of its own.
struct Utf8Char {
  std::optional<char32_t> code;
  std::size_t length = 1;
};

Utf8Char decode_utf8_at(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

}  // namespace tarnwick
