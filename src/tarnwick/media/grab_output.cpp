// Reading ffmpeg's PNG stream and showinfo's log, the one reader of each for every grab.
#include "tarnwick/media/grab_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <system_error>

#include <fmt/format.h>

namespace tarnwick {
namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// The text after `key` up to the next space, its leading spaces passed over.
std::string_view value_after(std::string_view line, std::string_view key) {
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view value = line.substr(at + key.size());
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  return value.substr(0, value.find(' '));
}

/// The whole text as a number; from_chars, as the window's locale may write its decimals with a comma.
template <typename Number>
bool parse_number(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

Result<std::vector<FrameBytes>> split_png_stream(std::string_view bytes) {
  std::vector<FrameBytes> pictures;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t begin = at;
    if (bytes.size() - at < kPngSignature.size() ||
        std::memcmp(bytes.data() + at, kPngSignature.data(), kPngSignature.size()) != 0) {
      return std::unexpected(Error::text(fmt::format("no PNG signature at byte {}", at)));
    }
    at += kPngSignature.size();
    for (bool ended = false; !ended;) {
      // Length, type, data, CRC: twelve bytes besides the data.
      if (bytes.size() - at < 12) return std::unexpected(Error::text("PNG cut short"));
      const std::uint32_t length = read_be32(bytes, at);
      if (length > bytes.size() - at - 12) return std::unexpected(Error::text("PNG cut short"));
      ended = bytes.substr(at + 4, 4) == "IEND";
      at += 12 + std::size_t{length};
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data() + begin);
    pictures.push_back(std::make_shared<const std::vector<std::uint8_t>>(first, first + (at - begin)));
  }
  return pictures;
}

std::optional<std::vector<ShownFrame>> parse_showinfo(std::string_view log) {
  std::vector<ShownFrame> frames;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    std::string_view line = log.substr(0, end);
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A frame's line: "[Parsed_showinfo_1 @ 0x...] n:   3 pts:  46085 pts_time:3 ...";
    // the lines after it (side data, colour) name no frame.
    if (line.find("Parsed_showinfo") == std::string_view::npos || line.find("] n:") == std::string_view::npos ||
        line.find(" pts:") == std::string_view::npos) {
      continue;
    }
    ShownFrame frame;
    if (!parse_number(value_after(line, " pts:"), frame.pts) ||
        !parse_number(value_after(line, " pts_time:"), frame.pts_time)) {
      return std::nullopt;
    }
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace tarnwick
