// Text from outside made safe for the console: control characters and broken
// UTF-8 written visibly, long text cut between characters.
#include <gtest/gtest.h>

#include <string>

#include "tarnwick/text.h"

namespace tarnwick {
namespace {

TEST(EscapeControls, WritesEveryControlCharacterAndBadByteVisibly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text, Ramírez € 😀 \\ \"", "plain text, Ramírez € 😀 \\ \""},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {std::string("nul\0end", 7), R"(nul\x00end)"},
      {"\x1b[31mred\x1b[0m", R"(\x1b[31mred\x1b[0m)"},
      {"bell\x07 del\x7f", R"(bell\x07 del\x7f)"},
      {"\u0085next \u009b31m csi", R"(\u{85}next \u{9b}31m csi)"},
      {"\xff\xc3 lone bytes \xe2\x82", R"(\xff\xc3 lone bytes \xe2\x82)"},
      {"\xc0\x80 overlong", R"(\xc0\x80 overlong)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_controls(c.in), c.out) << c.out;
    EXPECT_TRUE(is_valid_utf8(escape_controls(c.in))) << c.out;
  }
}

TEST(CutText, KeepsWholeCharactersAndCountsTheRestInBytes) {
  EXPECT_EQ(cut_text("short", 2000), "short");
  EXPECT_EQ(cut_text(std::string(2000, 'a'), 2000), std::string(2000, 'a'));
  EXPECT_EQ(cut_text(std::string(2001, 'a'), 2000), std::string(2000, 'a') + "… (1 more bytes)");
  // Characters, not bytes, are counted; the rest is told in bytes.
  EXPECT_EQ(cut_text("ééé€€", 3), "ééé… (6 more bytes)");
}

TEST(Utf8Prefix, NeverSplitsACharacter) {
  EXPECT_EQ(utf8_prefix("abc", 5), "abc");
  EXPECT_EQ(utf8_prefix("ab€", 4), "ab");  // € takes three bytes
  EXPECT_EQ(utf8_prefix("ab€", 5), "ab€");
  EXPECT_EQ(utf8_prefix("😀x", 3), "");
  EXPECT_EQ(utf8_prefix("a\xff\xffz", 3), "a\xff\xff");  // a stray byte is a character of its own
}

}  // namespace
}  // namespace tarnwick
