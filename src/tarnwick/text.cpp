#include "tarnwick/text.h"

#include <cstdint>

#include <fmt/format.h>

namespace tarnwick {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// `at` must lie inside the text. A malformed sequence returns the default, no code and length 1,
// so the caller steps over one byte and tries again at the next.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};

  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;
  // The high bits of the lead byte give the length; `smallest` is the first code point that needs
  // that many bytes and exposes overlong forms.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return {};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {code, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char next = decode_utf8_at(text, at);
    // Tests whether a code is present, not its value, so U+0000 is valid.
    if (!next.code) return false;
    at += next.length;
  }
  return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + decode_utf8_at(text, end).length;
    // With a limit of 3, "a€" (1 + 3 bytes) stops at "a", because the next end would be 4.
    if (next > max_bytes) break;
    end = next;
  }
  return text.substr(0, end);
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char next = decode_utf8_at(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    if (!next.code) {
      out += fmt::format("\\x{:02x}", lead);
    } else if (*next.code == '\n') {
      out += "\\n";
    } else if (*next.code == '\r') {
      out += "\\r";
    } else if (*next.code == '\t') {
      out += "\\t";
    } else if (*next.code < 0x20 || *next.code == 0x7F) {
      out += fmt::format("\\x{:02x}", lead);
    } else if (*next.code >= 0x80 && *next.code <= 0x9F) {
      // A C1 control such as U+009B (CSI) starts escape sequences on some terminals.
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*next.code));
    } else {
      out += text.substr(at, next.length);
    }
    at += next.length;
  }
  return out;
}

std::string cut_text(std::string_view text, std::size_t max_chars) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < max_chars; ++count) {
    end += decode_utf8_at(text, end).length;
  }
  // Text of exactly max_chars characters also ends here, uncut. "héllo" cut to 2 keeps 3 bytes and
  // reports 3 more.
  if (end == text.size()) return std::string(text);
  return fmt::format("{}… ({} more bytes)", text.substr(0, end), text.size() - end);
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Compares plain byte ranges, so the locale has no influence and the bytes of multi-byte
    // characters stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string format_seconds(double seconds) { return fmt::format("{:.3f}", seconds); }

}  // namespace tarnwick
