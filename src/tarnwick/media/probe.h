// Durations and the recording start of the source files, read with ffprobe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/camera_clock.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"

namespace tarnwick {

struct VideoInfo {
  UtcInstant recording_start;          ///< start of the first file
  double total_duration = 0.0;         ///< seconds, sum of file_durations
  std::vector<double> file_durations;  ///< seconds, one per file in order
  /// The first file's creation time as the camera's clock showed it, kept so
  /// that another clock can be applied without probing again.
  LocalInstant camera_reading;
  /// One per file: the codec of its first audio stream as ffprobe names it
  /// ("aac", "pcm_s16le"); empty when the file has no audio.
  std::vector<std::string> audio_codecs;
  /// One per file: the creation date the file states with its own offset
  /// (com.apple.quicktime.creationdate), when it states one.
  std::vector<std::optional<OffsetInstant>> creation_dates;
  /// Every file's creation time as the camera's clock showed it, one per file
  /// in order; none for a file without one.
  std::vector<std::optional<LocalInstant>> file_camera_readings;
  /// Every file's start: its camera reading on the probe's clock, one per file
  /// in order; none for a file without a creation time.
  std::vector<std::optional<UtcInstant>> file_utc_starts;
};

/// Probes every file in order, reading creation times on `clock` (the auto
/// clock takes a file's own creation date when it has one); the first failure
/// ends the probe.
Result<VideoInfo> probe_video(const std::vector<std::filesystem::path>& input_files,
                              const CameraClock& clock = {});

}  // namespace tarnwick
