// The key frames a transport stream's clips start from: a transport stream
// has no index for ffmpeg to seek in, so a clip is cut from the key frame at
// or before its pitch that the stream's own packets name (ts_index.h).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "tarnwick/media/video_frames.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

/// The time of the last key frame of `frames` (any order) at or before
/// `seconds`; none when every key frame comes later.
std::optional<double> key_frame_at_or_before(std::span<const VideoFrame> frames, double seconds);

/// Each file's key frame times, read once however many clips start in it.
class KeyFrameTimes {
 public:
  /// A requested `stop` (may be null) ends a file's reading at once; the
  /// run then stops before its next cut.
  explicit KeyFrameTimes(const StopSignal* stop = nullptr) : stop_(stop) {}

  /// The key frame at or before `seconds` into `file` (times as ts_index
  /// gives them); none when the file's frames cannot be read.
  std::optional<double> at_or_before(const std::filesystem::path& file, double seconds);

 private:
  /// One file's key frames, as frames without sizes; empty for a file that could not be read.
  std::map<std::filesystem::path, std::vector<VideoFrame>> files_;
  const StopSignal* stop_;
};

}  // namespace tarnwick
