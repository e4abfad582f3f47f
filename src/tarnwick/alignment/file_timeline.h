// Where each source file begins on the recording's timeline, and the gaps the
// files' creation times show between them. Pure arithmetic over the probe's
// result, shared by the cutting run, its warning and the desktop's previews.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "tarnwick/datetime.h"
#include "tarnwick/error.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick {

/// Gaps and overlaps up to this many seconds are taken for the rounding of
/// creation times, not for a camera that stopped.
inline constexpr double kFileGapTolerance = 2.0;

/// File `file` starts `seconds` after file `file - 1` ends, by their creation times.
struct FileGap {
  std::size_t file = 0;
  double seconds = 0.0;
};

/// Every gap of more than kFileGapTolerance between consecutive files that
/// both have a creation time. Overlaps are not gaps.
std::vector<FileGap> gaps_by_creation_times(std::span<const double> file_durations,
                                            std::span<const std::optional<UtcInstant>> file_starts);

/// Every file (by index) that starts more than kFileGapTolerance before the
/// file before it ends, by their starts, and does not share that file's start
/// (chapters of one recording may all carry its creation time).
std::vector<std::size_t> files_out_of_order(std::span<const double> file_durations,
                                            std::span<const std::optional<UtcInstant>> file_starts);

/// Seconds from the first file's start to each file's start, one per file.
/// End to end, each file begins where the one before ends. By creation times,
/// each file begins at its own UTC start; one that begins up to
/// kFileGapTolerance before the file before it ends is moved to that end, so
/// no moment of the timeline lies in two files. A file without a creation
/// time, or two files overlapping by more, is an error naming the files
/// (`files` gives their names, one per file).
Result<std::vector<double>> file_starts_on_timeline(const VideoInfo& info, TimelineMode mode,
                                                    std::span<const std::filesystem::path> files);

/// The end of the timeline: where the last file ends.
double timeline_end(std::span<const double> file_starts, std::span<const double> file_durations);

}  // namespace tarnwick
