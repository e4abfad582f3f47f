// Response bodies decoded by the charset their Content-Type names.
#include "tarnwick/service/charset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Covers the two steps of reading a response body: charset_of takes the charset label out of a
// Content-Type, and decode_text uses such a label to turn bytes into UTF-8. Labels come back in
// lower case and without quotes, or empty when none is given. Bytes that cannot be decoded become
// U+FFFD rather than an error.
TEST(Charset, ReadFromTheContentType) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"application/json", ""},
      {"", ""},
      {"application/json; charset=UTF-8", "utf-8"},
      {"text/plain;charset=ISO-8859-1", "iso-8859-1"},
      {"text/plain; format=flowed; Charset=\"windows-1252\" ", "windows-1252"},
      {"text/plain; charset", ""},
  };
  for (const auto& [content_type, charset] : cases) {
    EXPECT_EQ(charset_of(content_type), charset) << content_type;
  }
}

struct Decoding {
  std::string name;
  std::string bytes;
  std::string charset;
  std::string text;
};

TEST(Charset, DecodesToUtf8AndReplacesWhatItCannotRead) {
  // Some byte strings are split in two because a \x escape swallows every hex digit after it, and
  // b and c are hex digits. E2 82 begins a valid sequence and gives one replacement, while ED A0
  // 80 cannot, so each byte gives its own.
  const std::vector<Decoding> cases = {
      {"plain UTF-8", "Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "", "Jos\u00e9 \u20ac \U0001F600"},
      {"stray continuation and bad lead bytes", "a\x80" "b\xFF" "c\xC0\xAF", "utf-8", "a\uFFFDb\uFFFDc\uFFFD\uFFFD"},
      {"a sequence cut short is one replacement", "x\xE2\x82y", "utf-8", "x\uFFFDy"},
      {"cut short at the very end", "x\xF0\x9F\x98", "utf-8", "x\uFFFD"},
      {"surrogates and overlong forms", "\xED\xA0\x80|\xE0\x80\x80", "utf-8", "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "utf-8", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"Latin-1", "Jos\xE9 Ram\xEDrez \xFF", "iso-8859-1", "Jos\u00e9 Ram\u00edrez \u00ff"},
      {"latin1 label", "\xE9", "latin1", "\u00e9"},
      {"windows-1252 punctuation", "\x80 \x93ok\x94 \x85", "windows-1252", "\u20ac \u201cok\u201d \u2026"},
      {"an unknown charset is read as UTF-8", "\xC3\xA9\xE9", "x-klingon", "\u00e9\uFFFD"},
  };
  for (const Decoding& c : cases) {
    EXPECT_EQ(decode_text(c.bytes, c.charset), c.text) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
