#include "tarnwick/cutting/key_frames.h"

#include <algorithm>
#include <iterator>

namespace tarnwick {

std::optional<double> key_frame_at_or_before(std::span<const VideoFrame> frames, double seconds) {
  std::optional<double> found;
  for (const VideoFrame& frame : frames) {
    if (frame.key && frame.time <= seconds && (!found || frame.time > *found)) found = frame.time;
  }
  return found;
}

std::optional<double> KeyFrameTimes::at_or_before(const std::filesystem::path& file, double seconds) {
  auto known = files_.find(file);
  if (known == files_.end()) {
    std::vector<VideoFrame> keys;
    // A file whose frames cannot be read is cut as before, from ffmpeg's own seek.
    if (auto frames = read_video_frames(file, stop_)) {
      std::ranges::copy_if(*frames, std::back_inserter(keys), [](const VideoFrame& frame) { return frame.key; });
    }
    known = files_.emplace(file, std::move(keys)).first;
  }
  return key_frame_at_or_before(known->second, seconds);
}

}  // namespace tarnwick
