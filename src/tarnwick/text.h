// Byte-level text helpers: UTF-8 read one character at a time (names and
// settings arrive as bytes and may not be well formed), text from outside made
// safe for the console, ASCII case, and seconds as the console and ffmpeg read them.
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

/// The longest beginning of `text` of at most `max_bytes` bytes that does not
/// split a character (a byte that starts no well-formed sequence is a character).
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

/// Text from outside made safe to print on a terminal: the control characters
/// U+0000-U+001F, U+007F and U+0080-U+009F are written visibly (\n, \r, \t,
/// \x1b, \u{9b}), and so is every byte that is not well-formed UTF-8 (\xff).
/// Everything else is kept as it is.
std::string escape_controls(std::string_view text);

/// `text` up to its first `max_chars` characters, followed by
/// "… ({n} more bytes)" when anything was cut; shorter text is returned whole.
std::string cut_text(std::string_view text, std::size_t max_chars);

/// Appends one character below U+10000 in UTF-8.
void append_utf8(std::string& out, char32_t code);

/// `text` without the spaces and tabs at either end.
std::string_view trim_blanks(std::string_view text);

/// A-Z folded to a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

/// Seconds as the console and ffmpeg get them: exactly three decimals ("12.500"),
/// whatever the locale.
std::string format_seconds(double seconds);

}  // namespace tarnwick
