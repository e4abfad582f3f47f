// A recording written out by hand: files that need not exist, with the
// durations and start a probe would have read, laid end to end. For tests of
// what is done with a recording once it is open (placing and cutting), where
// stand-in tools or unreadable files stand in for the probe's work.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/datetime.h"

namespace tarnwick::testing {

inline Recording hand_recording(std::vector<std::filesystem::path> files, std::vector<double> durations,
                                UtcInstant start, std::vector<std::string> audio_codecs = {}) {
  Recording recording;
  recording.files = std::move(files);
  recording.info.recording_start = start;
  recording.file_starts = end_to_end_starts(durations);
  for (double duration : durations) recording.info.total_duration += duration;
  recording.info.file_durations = std::move(durations);
  recording.info.audio_codecs = std::move(audio_codecs);
  // Files that disagree with their durations are not laid on a timeline.
  if (recording.file_starts.size() != recording.files.size()) recording.file_starts.clear();
  return recording;
}

/// Probed files laid end to end, without listing a folder.
inline Recording probed_recording(std::vector<std::filesystem::path> files, VideoInfo info) {
  Recording recording;
  recording.files = std::move(files);
  recording.file_starts = end_to_end_starts(info.file_durations);
  recording.info = std::move(info);
  return recording;
}

}  // namespace tarnwick::testing
