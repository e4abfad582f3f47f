// The calibration offset found from the source files: reads every file's
// frame sizes, lays them on the recording's timeline and runs the offset
// search over them. The one way in for both programs.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/error.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// Where each file begins on the timeline when the files lie end to end.
std::vector<double> end_to_end_starts(std::span<const double> file_durations);

/// Every file's frames on one timeline: file k's times shifted by file_starts[k].
std::vector<VideoFrame> lay_frames_on_timeline(const std::vector<std::vector<VideoFrame>>& files,
                                               std::span<const double> file_starts);

/// Reads the frames of `input_files` from their indexes and lays them on the
/// timeline at `file_starts`: what the search and the motion series read. A
/// requested `stop` ends the work between files with an error.
Result<std::vector<VideoFrame>> read_frames_on_timeline(const std::vector<std::filesystem::path>& input_files,
                                                        std::span<const double> file_starts,
                                                        const StopSignal* stop = nullptr);

/// Reads the frames of `input_files` (which begin at `file_starts` on the
/// timeline) and searches for the calibration offset of `clips`. A requested
/// `stop` ends the work between files with an error.
Result<OffsetSearchResult> find_calibration_offset(const std::vector<std::filesystem::path>& input_files,
                                                   std::span<const double> file_starts, double total_duration,
                                                   UtcInstant recording_start, std::span<const ApiClip> clips,
                                                   const StopSignal* stop = nullptr);

/// The same for a probed recording whose files lie end to end.
Result<OffsetSearchResult> find_calibration_offset(const std::vector<std::filesystem::path>& input_files,
                                                   const VideoInfo& info, std::span<const ApiClip> clips,
                                                   const StopSignal* stop = nullptr);

}  // namespace tarnwick
