// mp4 files taken apart into boxes and put back together, for tests that
// damage an index or lay a file out in ways ffmpeg does not.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

struct TestBox {
  std::string type;
  std::string payload;            ///< of a box that holds no boxes
  std::vector<TestBox> children;  ///< of a box that holds boxes (moov, trak, stbl, moof, ...)
  bool container = false;
  bool large = false;  ///< written with a 64-bit size
};

/// The boxes of a well-formed file (or payload), containers taken apart too.
std::vector<TestBox> parse_boxes(std::string_view bytes);
std::string serialize(const TestBox& box);
std::string serialize(const std::vector<TestBox>& boxes);

/// The first box along `path` ("moov", "trak", "mdia", ...); fails the test when there is none.
TestBox& find_box(std::vector<TestBox>& boxes, std::initializer_list<std::string_view> path);

/// Big-endian fields of a payload.
std::uint64_t get_field(const std::string& bytes, std::size_t at, int width);
void set_field(std::string& bytes, std::size_t at, int width, std::uint64_t value);
std::string field(int width, std::uint64_t value);

}  // namespace tarnwick::testing
