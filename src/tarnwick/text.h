// Byte-level text helpers: UTF-8 read one character at a time (names and
// settings arrive as bytes and may not be well formed), and ASCII case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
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

/// Appends one character below U+10000 in UTF-8.
void append_utf8(std::string& out, char32_t code);

/// A-Z folded to a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace tarnwick
