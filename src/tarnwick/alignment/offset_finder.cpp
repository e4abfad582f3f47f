#include "tarnwick/alignment/offset_finder.h"

namespace tarnwick {
namespace {

Error stopped() { return Error::text("The offset search was stopped"); }

}  // namespace

std::vector<double> end_to_end_starts(std::span<const double> file_durations) {
  std::vector<double> starts;
  starts.reserve(file_durations.size());
  double at = 0.0;
  for (double duration : file_durations) {
    starts.push_back(at);
    at += duration;
  }
  return starts;
}

std::vector<VideoFrame> lay_frames_on_timeline(const std::vector<std::vector<VideoFrame>>& files,
                                               std::span<const double> file_starts) {
  std::vector<VideoFrame> laid;
  std::size_t total = 0;
  for (const auto& frames : files) total += frames.size();
  laid.reserve(total);
  // The shorter list decides: frames of a file without a start are left out. The result follows
  // file order and is not sorted by time.
  for (std::size_t k = 0; k < files.size() && k < file_starts.size(); ++k) {
    for (VideoFrame frame : files[k]) {
      frame.time += file_starts[k];
      laid.push_back(frame);
    }
  }
  return laid;
}

Result<std::vector<VideoFrame>> read_frames_on_timeline(const Recording& recording, const StopSignal* stop) {
  if (recording.timeline_error) return std::unexpected(*recording.timeline_error);
  std::vector<std::vector<VideoFrame>> per_file;
  per_file.reserve(recording.files.size());
  for (const std::filesystem::path& file : recording.files) {
    if (stop && stop->requested()) return std::unexpected(stopped());
    auto frames = read_video_frames(file, stop);
    if (!frames) return std::unexpected(frames.error());
    per_file.push_back(std::move(*frames));
  }
  if (stop && stop->requested()) return std::unexpected(stopped());
  return lay_frames_on_timeline(per_file, recording.file_starts);
}

OffsetSearchResult search_recording_offset(const Recording& recording, std::span<const VideoFrame> frames,
                                           std::span<const ApiClip> clips) {
  return search_offset(frames, recording.timeline_end(), recording.info.recording_start, clips);
}

Result<OffsetSearchResult> find_calibration_offset(const Recording& recording, std::span<const ApiClip> clips,
                                                   const StopSignal* stop) {
  auto frames = read_frames_on_timeline(recording, stop);
  if (!frames) return std::unexpected(frames.error());
  return search_recording_offset(recording, *frames, clips);
}

}  // namespace tarnwick
