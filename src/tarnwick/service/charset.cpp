// Body decoding: a UTF-8 repair pass and a windows-1252 table.
#include "tarnwick/service/charset.h"

#include <array>
#include <cstdint>

#include "tarnwick/text.h"

namespace tarnwick {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Each maximal ill-formed subsequence becomes one U+FFFD, as browsers do, so
// the replacement count does not depend on how the decoder resynchronises.
std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and the range tests
    // below would fail.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t needed = 0;
    // Only the second byte ever has a narrower range, and a few lead bytes set it; later bytes
    // always use 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      // Reached by a stray continuation byte, by 0xC0 and 0xC1, which could only start overlong
      // forms, and by 0xF5 and above.
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t seen = 0;
    while (seen < needed && j < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[j]);
      const unsigned char lo = seen == 0 ? low : 0x80;
      const unsigned char hi = seen == 0 ? high : 0xBF;
      // The offending byte is not consumed, since it may start a character of its own. In E2 82 41
      // the loop stops at 41, so the output is one U+FFFD followed by "A".
      if (next < lo || next > hi) break;
      ++j;
      ++seen;
    }
    // Also false when the input ends inside a sequence, so a body cut off in mid-character ends in
    // one U+FFFD.
    if (seen == needed) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    // j is at least i + 1, so the loop always advances. ED A0 80, an encoded surrogate, fails at
    // A0 and gives three replacements: one for ED, then one for each stray byte.
    i = j;
  }
  return out;
}

// windows-1252 differs from ISO-8859-1 only in 0x80…0x9F; the five bytes it
// leaves undefined keep their C1 control meaning.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside the table equal their code point: 0xE9 is U+00E9, while 0x80 is looked up as
    // U+20AC and takes three bytes in UTF-8.
    const std::uint32_t cp = (byte >= 0x80 && byte <= 0x9F) ? kWindows1252High[byte - 0x80] : byte;
    append_utf8(out, cp);
  }
  return out;
}

// Compares exactly, so the caller must pass the label trimmed and in lower case.
bool is_windows_1252_label(std::string_view label) {
  static constexpr std::array<std::string_view, 17> kLabels = {
      "ansi_x3.4-1968", "ascii",    "cp1252",      "cp819",      "csisolatin1", "ibm819",
      "iso-8859-1",     "iso-ir-100", "iso8859-1", "iso88591",   "iso_8859-1",  "iso_8859-1:1987",
      "l1",             "latin1",   "us-ascii",    "windows-1252", "x-cp1252",
  };
  for (std::string_view known : kLabels) {
    if (label == known) return true;
  }
  return false;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    content_type.remove_prefix(semicolon + 1);
    semicolon = content_type.find(';');
    std::string_view parameter = trim_blanks(content_type.substr(0, semicolon));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (ascii_lower(trim_blanks(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = trim_blanks(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return ascii_lower(trim_blanks(value));
  }
  return "";
}

std::string decode_text(std::string_view bytes, std::string_view charset) {
  if (is_windows_1252_label(ascii_lower(trim_blanks(charset)))) return decode_windows_1252(bytes);
  return repair_utf8(bytes);
}

}  // namespace tarnwick
