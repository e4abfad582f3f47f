// The whole-file check on hand-made box layouts.
#include "tarnwick/media/mp4_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// The size counts the 8 header bytes too and is stored most significant byte first, so a payload
// of 16 gives 24, written 00 00 00 18.
std::string box(const std::string& type, std::size_t payload) {
  const std::size_t size = payload + 8;
  std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                    static_cast<char>(size)};
  return bytes + type + std::string(payload, 'x');
}

std::string large_box(const std::string& type, std::size_t payload) {
  const std::uint64_t size = payload + 16;
  // A 32-bit size of 1 means that the real size follows the type in 8 bytes, which makes the
  // header 16 bytes long. The explicit length of 4 keeps the leading zero bytes, where a plain
  // literal would end at the first.
  std::string bytes = std::string("\0\0\0\1", 4) + type;
  for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(size >> shift);
  return bytes + std::string(payload, 'x');
}

TEST(Mp4Check, WholeOnlyWhenTheBoxesCoverTheFileAndOneIsTheIndex) {
  struct Case {
    const char* name;
    std::string bytes;
    bool whole;
  };
  // Each failing layout breaks one rule. The cut mdat, for instance, declares 108 bytes and has
  // 60, although a moov stands whole before it.
  const Case cases[] = {
      {"ftyp mdat moov", box("ftyp", 16) + box("mdat", 100) + box("moov", 40), true},
      {"64-bit mdat", box("ftyp", 16) + large_box("mdat", 50) + box("moov", 8), true},
      {"moov running to the end", box("ftyp", 16) + std::string("\0\0\0\0moov", 8) + "rest", true},
      {"no moov", box("ftyp", 16) + box("mdat", 100), false},
      {"empty file", "", false},
      {"cut inside mdat", box("ftyp", 16) + box("moov", 8) + box("mdat", 100).substr(0, 60), false},
      {"stray bytes after the last box", box("ftyp", 16) + box("moov", 8) + "abc", false},
      {"size smaller than its header", box("ftyp", 16) + std::string("\0\0\0\4moov", 8), false},
      {"64-bit size cut short", box("moov", 8) + std::string("\0\0\0\1mdat\0\0", 10), false},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const auto file = dir / "clip.mp4";
    testing::write_file(file, c.bytes);
    EXPECT_EQ(is_whole_mp4(file), c.whole) << c.name;
  }
  // A file that cannot be opened is reported as not whole.
  EXPECT_FALSE(is_whole_mp4(dir / "missing.mp4"));
}

}  // namespace
}  // namespace tarnwick
