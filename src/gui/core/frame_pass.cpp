// The one-pass grab. A separate grab (frame_grab.cpp) seeks with -ss before -i:
// ffmpeg jumps to a key frame before the seek, decodes, and keeps the first
// frame whose time, shifted by the seek rounded into the stream's ticks, is
// not negative. Here the run seeks to the earliest time once, and a select
// filter keeps, for every later seek, the first frame at or past the tick
// that seek's own grab would start from; the ticks are worked out with
// ffmpeg's rounding, so each frame is the one the separate grab picks.
#include "gui/core/frame_pass.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::gui {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::int64_t kMicrosPerSecond = 1'000'000;

bool parse_int(std::string_view text, std::int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

/// "12.346" or "-0.021333" as whole units of 10^-decimals, when it has at most that many decimals.
bool parse_fixed(std::string_view text, int decimals, std::int64_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() || fraction.size() > static_cast<std::size_t>(decimals)) return false;
  std::string digits(whole);
  digits.append(fraction);
  digits.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
  if (digits.find_first_not_of("0123456789") != std::string::npos || !parse_int(digits, value)) return false;
  if (negative) value = -value;
  return true;
}

/// a·b/c rounded to the nearest, halves away from zero, as av_rescale_rnd's AV_ROUND_NEAR_INF.
std::int64_t rescale_near_inf(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (a < 0) return -rescale_near_inf(-a, b, c);
  return (a * b + c / 2) / c;
}

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

Result<StreamClock> probe_clock(const std::filesystem::path& file) {
  const std::vector<std::string> args = {
      "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=time_base:format=start_time,format_name",
      "-of", "default=noprint_wrappers=1", path_text(file)};
  auto output = run_captured(find_ffprobe(), args);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(Error::text("ffprobe could not read the stream's clock"));
  return parse_stream_clock(output->out);
}

}  // namespace

Result<StreamClock> parse_stream_clock(std::string_view report) {
  StreamClock clock;
  bool has_time_base = false;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("time_base=")) {
      const std::string_view value = line.substr(std::strlen("time_base="));
      const std::size_t slash = value.find('/');
      if (slash == std::string_view::npos || !parse_int(value.substr(0, slash), clock.tb_num) ||
          !parse_int(value.substr(slash + 1), clock.tb_den) || clock.tb_num <= 0 || clock.tb_den <= 0) {
        return std::unexpected(Error::text(fmt::format("unreadable time base \"{}\"", value)));
      }
      has_time_base = true;
    } else if (line.starts_with("format_name=")) {
      // A transport stream has no index: ffmpeg's seek may land past the key
      // frame before the time, so its frames are grabbed by extract_frame's
      // own path, which starts decoding a margin early and retries wider.
      if (line.substr(std::strlen("format_name=")) == "mpegts") {
        return std::unexpected(Error::text("a transport stream is grabbed frame by frame"));
      }
    } else if (line.starts_with("start_time=")) {
      const std::string_view value = line.substr(std::strlen("start_time="));
      // A container without a start time adds nothing to the seek.
      if (value != "N/A" && !parse_fixed(value, 6, clock.start_us)) {
        return std::unexpected(Error::text(fmt::format("unreadable start time \"{}\"", value)));
      }
    }
  }
  if (!has_time_base) return std::unexpected(Error::text("no video stream"));
  return clock;
}

std::int64_t first_kept_tick(const StreamClock& clock, double seek) {
  // The same text the separate grab hands ffmpeg, so both round alike.
  std::int64_t ms = 0;
  if (!parse_fixed(format_seconds(seek), 3, ms)) ms = 0;
  const std::int64_t us = ms * 1000 + clock.start_us;
  return rescale_near_inf(us, clock.tb_den, clock.tb_num * kMicrosPerSecond);
}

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

std::optional<std::vector<std::int64_t>> parse_showinfo_pts(std::string_view log) {
  std::vector<std::int64_t> pts;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    // A frame's line: "[Parsed_showinfo_1 @ 0x...] n:   3 pts:  46085 pts_time:3 ...".
    if (line.find("Parsed_showinfo") == std::string_view::npos) continue;
    const std::size_t n = line.find("] n:");
    const std::size_t at = line.find(" pts:");
    if (n == std::string_view::npos || at == std::string_view::npos) continue;
    std::string_view value = line.substr(at + std::strlen(" pts:"));
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    value = value.substr(0, value.find(' '));
    std::int64_t tick = 0;
    if (!parse_int(value, tick)) return std::nullopt;
    pts.push_back(tick);
  }
  return pts;
}

Result<std::vector<FrameBytes>> extract_frames(const std::vector<std::filesystem::path>& input_files,
                                               std::size_t file_index, std::span<const double> seeks) {
  if (input_files.empty()) return std::unexpected(Error::text("no input"));
  if (file_index >= input_files.size()) return std::unexpected(Error::text("segment out of range"));
  if (seeks.empty()) return std::vector<FrameBytes>{};
  const std::filesystem::path& file = input_files[file_index];

  auto clock = probe_clock(file);
  if (!clock) return std::unexpected(std::move(clock.error()));
  std::vector<std::int64_t> first(seeks.size());
  for (std::size_t i = 0; i < seeks.size(); ++i) first[i] = first_kept_tick(*clock, seeks[i]);
  const std::size_t earliest =
      static_cast<std::size_t>(std::min_element(first.begin(), first.end()) - first.begin());
  // ffmpeg shifts the frames by the seek's own tick, so the earliest seek's frames start from 0.
  const std::int64_t shift = first[earliest];
  std::vector<std::int64_t> wanted;
  for (const std::int64_t tick : first) wanted.push_back(tick - shift);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

  // A frame is kept when it is the first at or past one of the wanted ticks.
  std::string select;
  for (const std::int64_t tick : wanted) {
    if (!select.empty()) select += '+';
    select += fmt::format("gte(pts\\,{0})*not(gte(prev_pts\\,{0}))", tick);
  }
  // showinfo logs each kept frame's tick: which seeks share a frame, and which
  // lie past the last one, is read from there.
  const std::vector<std::string> args = {
      "-hide_banner", "-nostats", "-loglevel", "info",  //
      "-ss", format_seconds(seeks[earliest]), "-i", path_text(file),
      "-vf", fmt::format("select={},showinfo,scale=320:-2", select),
      // One picture per kept frame, none repeated to fill a frame rate.
      "-vsync", "passthrough", "-frames:v", std::to_string(wanted.size()),  //
      "-f", "image2pipe", "-vcodec", "png", "-"};
  auto output = run_captured(find_ffmpeg(), args);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(Error::text("ffmpeg frame extraction failed"));
  auto pictures = split_png_stream(output->out);
  if (!pictures) return std::unexpected(std::move(pictures.error()));
  const std::optional<std::vector<std::int64_t>> kept = parse_showinfo_pts(output->err);
  if (!kept || kept->size() != pictures->size() || !std::is_sorted(kept->begin(), kept->end())) {
    return std::unexpected(Error::text(
        fmt::format("ffmpeg wrote {} pictures but logged {} frames", pictures->size(), kept ? kept->size() : 0)));
  }

  const auto nothing = std::make_shared<const std::vector<std::uint8_t>>();
  std::vector<FrameBytes> frames;
  frames.reserve(seeks.size());
  for (const std::int64_t tick : first) {
    const auto at = std::lower_bound(kept->begin(), kept->end(), tick - shift);
    frames.push_back(at == kept->end() ? nothing : (*pictures)[static_cast<std::size_t>(at - kept->begin())]);
  }
  return frames;
}

}  // namespace tarnwick::gui
