/*
 * Turns the bytes of an mp4 into a tree of boxes and back, so that a test can change one part and
 * write the rest out again. parse_boxes recurses into the container types and keeps other payloads
 * as raw bytes; find_box reaches into that tree, and get_field and set_field work on a payload's
 * bytes. No sizes are stored in the tree: serialize works them out from the contents, innermost
 * first.
 */
#include "support/box_tree.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tarnwick::testing {

namespace {

// A type not listed here stays an opaque payload, so find_box cannot reach any boxes inside it.
bool holds_boxes(std::string_view type) {
  static constexpr std::array<std::string_view, 10> kContainers = {"moov", "trak", "mdia", "minf", "stbl",
                                                                   "edts", "mvex", "moof", "traf", "dinf"};
  return std::ranges::find(kContainers, type) != kContainers.end();
}

}  // namespace

std::uint64_t get_field(const std::string& bytes, std::size_t at, int width) {
  if (at + width > bytes.size()) throw std::out_of_range("field past the end of a test box");
  std::uint64_t value = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended; 00 00 01 02 read with width 4
  // gives 258.
  for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void set_field(std::string& bytes, std::size_t at, int width, std::uint64_t value) {
  if (at + width > bytes.size()) throw std::out_of_range("field past the end of a test box");
  for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xff);
}

std::string field(int width, std::uint64_t value) {
  std::string bytes(width, '\0');
  set_field(bytes, 0, width, value);
  return bytes;
}

std::vector<TestBox> parse_boxes(std::string_view bytes) {
  std::vector<TestBox> boxes;
  while (bytes.size() >= 8) {
    const std::string head(bytes.substr(0, 16));
    std::uint64_t size = get_field(head, 0, 4);
    std::size_t header = 8;
    TestBox box;
    box.type = std::string(bytes.substr(4, 4));
    if (size == 1) {
      size = get_field(head, 8, 8);
      header = 16;
      box.large = true;
    } else if (size == 0) {
      // Size 0 means the box runs to the end of its surroundings; serialize writes it back with an
      // explicit size.
      size = bytes.size();
    }
    // A size smaller than the header would wrap the payload length around below, and a size of 0
    // would never advance the loop.
    if (size < header || size > bytes.size()) throw std::runtime_error("a test file's box does not fit: " + box.type);
    const std::string_view payload = bytes.substr(header, size - header);
    box.container = holds_boxes(box.type);
    if (box.container) {
      box.children = parse_boxes(payload);
    } else {
      box.payload = std::string(payload);
    }
    boxes.push_back(std::move(box));
    bytes.remove_prefix(size);
  }
  return boxes;
}

std::string serialize(const TestBox& box) {
  const std::string payload = box.container ? serialize(box.children) : box.payload;
  if (box.large) return field(4, 1) + box.type + field(8, payload.size() + 16) + payload;
  return field(4, payload.size() + 8) + box.type + payload;
}

std::string serialize(const std::vector<TestBox>& boxes) {
  std::string bytes;
  for (const TestBox& box : boxes) bytes += serialize(box);
  return bytes;
}

TestBox& find_box(std::vector<TestBox>& boxes, std::initializer_list<std::string_view> path) {
  std::vector<TestBox>* level = &boxes;
  TestBox* found = nullptr;
  for (std::string_view type : path) {
    auto it = std::ranges::find_if(*level, [&](const TestBox& box) { return box.type == type; });
    if (it == level->end()) throw std::runtime_error("no " + std::string(type) + " box in the test file");
    // Points into the caller's tree, so adding or removing boxes in a vector on the path can
    // invalidate the result.
    found = &*it;
    level = &found->children;
  }
  return *found;
}

}  // namespace tarnwick::testing
