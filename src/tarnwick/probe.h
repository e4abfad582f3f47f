// Durations and the recording start of the source files, read with ffprobe.
#pragma once

#include <filesystem>
#include <vector>

#include "tarnwick/datetime.h"
#include "tarnwick/error.h"

namespace tarnwick {

struct VideoInfo {
  UtcInstant recording_start;          ///< start of the first file
  double total_duration = 0.0;         ///< seconds, sum of file_durations
  std::vector<double> file_durations;  ///< seconds, one per file in order
};

/// Probes every file in order; the first failure ends the probe.
Result<VideoInfo> probe_video(const std::vector<std::filesystem::path>& input_files);

/// A US Eastern wall-clock reading to UTC: +4 h in daylight time (second
/// Sunday of March 02:00 up to first Sunday of November 02:00), +5 h otherwise.
UtcInstant eastern_to_utc(LocalInstant reading);

}  // namespace tarnwick
