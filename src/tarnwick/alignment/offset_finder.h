// The calibration offset found from a recording: reads every file's frame
// sizes, lays them on the recording's timeline and runs the offset search
// over them. The one way in for both programs.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/error.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// Where each file begins on the timeline when the files lie end to end.
std::vector<double> end_to_end_starts(std::span<const double> file_durations);

/// Every file's frames on one timeline: file k's times shifted by file_starts[k].
std::vector<VideoFrame> lay_frames_on_timeline(const std::vector<std::vector<VideoFrame>>& files,
                                               std::span<const double> file_starts);

/// Reads the frames of the recording's files from their indexes and lays
/// them on its timeline, gaps and all: what the search, the strip and the
/// alignment picture read. A requested `stop` ends the work between files
/// with an error.
Result<std::vector<VideoFrame>> read_frames_on_timeline(const Recording& recording,
                                                        const StopSignal* stop = nullptr);

/// The search for the calibration offset of `clips` over frames already read
/// from the recording (read_frames_on_timeline).
OffsetSearchResult search_recording_offset(const Recording& recording, std::span<const VideoFrame> frames,
                                           std::span<const ApiClip> clips);

/// Reads the recording's frames and searches them for the calibration offset
/// of `clips`. A requested `stop` ends the work between files with an error.
Result<OffsetSearchResult> find_calibration_offset(const Recording& recording, std::span<const ApiClip> clips,
                                                   const StopSignal* stop = nullptr);

}  // namespace tarnwick
