// The one-pass grab. A separate grab (frame_grab.cpp) seeks with -ss before -i:
// ffmpeg jumps to a key frame before the seek, decodes, and keeps the first
// frame whose time, shifted by the seek rounded into the stream's ticks, is
// not negative. Here the run seeks to the earliest time once, and a select
// filter keeps, for every later seek, the first frame at or past the tick
// that seek's own grab would start from; the ticks are worked out with
// ffmpeg's rounding, so each frame is the one the separate grab picks.
#include "tarnwick/media/frame_pass.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/grab_output.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace tarnwick {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

/// a·b/c rounded to the nearest, halves away from zero, as av_rescale_rnd's AV_ROUND_NEAR_INF.
std::int64_t rescale_near_inf(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (a < 0) return -rescale_near_inf(-a, b, c);
  return (a * b + c / 2) / c;
}

/// "12.346" as 12346: the seek's text to whole milliseconds, as ffmpeg reads it.
std::int64_t whole_milliseconds(double seek) {
  const std::string text = format_seconds(seek);
  const bool negative = text.starts_with('-');
  std::int64_t ms = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') ms = ms * 10 + (c - '0');
  }
  return negative ? -ms : ms;
}

}  // namespace

Result<StreamClock> stream_clock(const GrabSource& source) {
  // A transport stream has no index: ffmpeg's seek may land past the key
  // frame before the time, so its frames are grabbed by extract_frame's
  // own path, which starts decoding a margin early and retries wider.
  if (source.transport_stream) return std::unexpected(Error::text("a transport stream is grabbed frame by frame"));
  if (!source.time_base) return std::unexpected(Error::text("no video stream"));
  // ffprobe writes the start time with six decimals: whole microseconds, which
  // a double holds exactly enough to round back to.
  return StreamClock{source.time_base->num, source.time_base->den,
                     static_cast<std::int64_t>(std::llround(source.start_time * kMicrosPerSecond))};
}

std::int64_t first_kept_tick(const StreamClock& clock, double seek) {
  // The same text the separate grab hands ffmpeg, so both round alike.
  const std::int64_t us = whole_milliseconds(seek) * 1000 + clock.start_us;
  return rescale_near_inf(us, clock.tb_den, clock.tb_num * kMicrosPerSecond);
}

Result<std::vector<FrameBytes>> extract_frames(const GrabSource& source, std::span<const double> seeks) {
  if (seeks.empty()) return std::vector<FrameBytes>{};
  auto clock = stream_clock(source);
  if (!clock) return std::unexpected(grab_error(source, seeks.front(), clock.error().display()));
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
      "-ss", format_seconds(seeks[earliest]), "-i", path_text(source.path),
      "-vf", fmt::format("select={},showinfo,scale=320:-2", select),
      // One picture per kept frame, none repeated to fill a frame rate.
      "-vsync", "passthrough", "-frames:v", std::to_string(wanted.size()),  //
      "-f", "image2pipe", "-vcodec", "png", "-"};
  auto output = run_captured(find_ffmpeg(), args);
  if (!output) return std::unexpected(grab_error(source, seeks[earliest], std::move(output.error())));
  if (!output->status.success()) {
    return std::unexpected(
        grab_error(source, seeks[earliest], fmt::format("ffmpeg failed (code {})", output->status.render())));
  }
  auto pictures = split_png_stream(output->out);
  if (!pictures) return std::unexpected(grab_error(source, seeks[earliest], pictures.error().display()));
  const std::optional<std::vector<ShownFrame>> shown = parse_showinfo(output->err);
  std::vector<std::int64_t> kept;
  if (shown) {
    for (const ShownFrame& frame : *shown) kept.push_back(frame.pts);
  }
  if (!shown || kept.size() != pictures->size() || !std::is_sorted(kept.begin(), kept.end())) {
    return std::unexpected(grab_error(
        source, seeks[earliest],
        fmt::format("ffmpeg wrote {} pictures but logged {} frames", pictures->size(), shown ? kept.size() : 0)));
  }

  const auto nothing = std::make_shared<const std::vector<std::uint8_t>>();
  std::vector<FrameBytes> frames;
  frames.reserve(seeks.size());
  for (const std::int64_t tick : first) {
    const auto at = std::lower_bound(kept.begin(), kept.end(), tick - shift);
    frames.push_back(at == kept.end() ? nothing : (*pictures)[static_cast<std::size_t>(at - kept.begin())]);
  }
  return frames;
}

}  // namespace tarnwick
