#include "tarnwick/media/video_frames.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/mp4_index.h"
#include "tarnwick/media/ts_index.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

namespace {

Error bad_line(std::size_t number, std::string_view line) {
  return Error::number(fmt::format("packet list line {}: expected \"time,size,flags\", got \"{}\"", number,
                                 line.substr(0, 80)));
}

}  // namespace

std::vector<FrameType> frame_types(std::span<const VideoFrame> frames) {
  std::vector<FrameType> types;
  types.reserve(frames.size());
  // The latest time shown so far in the group: a key frame starts afresh, so
  // times that begin again (a file laid after another, an edit) mislead nothing
  // beyond it, and the leading pictures of an open group, decoded after its
  // key frame but shown before it, count as the B-frames they are.
  double latest = -std::numeric_limits<double>::infinity();
  // Times 0 (key), 0.12, 0.04, 0.08, 0.24 give Key, Anchor, Reordered, Reordered, Anchor. A list
  // that opens without a key frame starts with an Anchor, since every finite time is above minus
  // infinity.
  for (const VideoFrame& frame : frames) {
    if (frame.key) {
      types.push_back(FrameType::Key);
      latest = frame.time;
    } else if (frame.time < latest) {
      // `latest` stays as it is, so the next B-frame is still measured against the anchor.
      types.push_back(FrameType::Reordered);
    } else {
      types.push_back(FrameType::Anchor);
      latest = frame.time;
    }
  }
  return types;
}

Result<std::vector<VideoFrame>> parse_packet_list(std::string_view csv) {
  std::vector<VideoFrame> frames;
  std::size_t number = 0;
  while (!csv.empty()) {
    const auto end = csv.find('\n');
    std::string_view line = csv.substr(0, end);
    csv.remove_prefix(end == std::string_view::npos ? csv.size() : end + 1);
    // Empty lines count too, so the number in an error is the line's place in the text.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const auto first = line.find(',');
    // Without the test, npos + 1 would wrap to 0 and the search would start over at the line's
    // beginning.
    const auto second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos) return std::unexpected(bad_line(number, line));
    const std::string_view time = line.substr(0, first);
    const std::string_view size = line.substr(first + 1, second - first - 1);
    const std::string_view flags = line.substr(second + 1);
    // This must come before the number parsing, which would reject the whole list for it.
    if (time == "N/A") continue;
    VideoFrame frame;
    auto [time_end, time_error] = std::from_chars(time.data(), time.data() + time.size(), frame.time);
    auto [size_end, size_error] = std::from_chars(size.data(), size.data() + size.size(), frame.size);
    // from_chars stops at the first character that does not fit, so the end pointers are compared
    // as well: "12x" would otherwise pass as 12.
    if (time.empty() || time_error != std::errc() || time_end != time.data() + time.size() || size.empty() ||
        size_error != std::errc() || size_end != size.data() + size.size()) {
      return std::unexpected(bad_line(number, line));
    }
    frame.key = flags.starts_with('K');
    frames.push_back(frame);
  }
  return frames;
}

Result<std::vector<VideoFrame>> probe_video_frames(const std::filesystem::path& file, const StopSignal* stop) {
  const std::string name = path_text(file);
  auto output = run_captured(find_ffprobe(),
                             {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,size,flags",
                              "-of", "csv=p=0", name},
                             stop);
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) {
    return std::unexpected(
        Error::text(fmt::format("packets of {}: ffprobe failed (code {})", name, output->status.render())));
  }
  auto frames = parse_packet_list(output->out);
  if (!frames) return std::unexpected(Error(frames.error()).with_context("packets of " + name));
  if (frames->empty()) return std::unexpected(Error::text(fmt::format("packets of {}: no video frames", name)));
  return frames;
}

Result<std::vector<VideoFrame>> read_video_frames(const std::filesystem::path& file, const StopSignal* stop) {
  auto source = FileSource::open(file);
  if (!source) return std::unexpected(source.error());
  const std::string name = path_text(file);
  auto indexed = read_mp4_index(*source, name);
  if (!indexed) return std::unexpected(indexed.error());
  if (!*indexed && is_transport_stream(*source)) {
    auto stream = read_ts_index(*source, name);
    if (!stream) return std::unexpected(stream.error());
    if (stream->frames.empty()) {
      return std::unexpected(Error::text(fmt::format("transport stream {}: no video frames", name)));
    }
    return std::move(stream->frames);
  }
  if (!*indexed) return probe_video_frames(file, stop);
  if ((*indexed)->empty()) return std::unexpected(Error::text(fmt::format("index of {}: no video frames", name)));
  return std::move(**indexed);
}

}  // namespace tarnwick
