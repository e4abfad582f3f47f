// Laying the source files on the timeline. End to end is what chapters of one
// recording need; by creation times is what a camera that was stopped between
// innings needs, where every gap would otherwise pull the later pitches early.
#include "tarnwick/alignment/file_timeline.h"

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {

namespace {

// Counts from one when `files` has no entry for the index, so index 1 without a path reads "file
// 2".
std::string name_of(std::span<const std::filesystem::path> files, std::size_t index) {
  return index < files.size() ? path_text(files[index]) : fmt::format("file {}", index + 1);
}

}  // namespace

// The difference of two neighbouring starts less the earlier file's duration: a 600 s file
// followed by one created 605 s after it gives {1, 5.0}, while 601 s leaves 1 s, within the
// tolerance, and gives nothing.
std::vector<FileGap> gaps_by_creation_times(std::span<const double> file_durations,
                                            std::span<const std::optional<UtcInstant>> file_starts) {
  std::vector<FileGap> gaps;
  const std::size_t count = std::min(file_durations.size(), file_starts.size());
  for (std::size_t k = 1; k < count; ++k) {
    if (!file_starts[k - 1] || !file_starts[k]) continue;
    const double gap = seconds_between(*file_starts[k], *file_starts[k - 1]) - file_durations[k - 1];
    if (gap > kFileGapTolerance) gaps.push_back({k, gap});
  }
  return gaps;
}

std::vector<std::size_t> files_out_of_order(std::span<const double> file_durations,
                                            std::span<const std::optional<UtcInstant>> file_starts) {
  std::vector<std::size_t> out_of_order;
  const std::size_t count = std::min(file_durations.size(), file_starts.size());
  for (std::size_t k = 1; k < count; ++k) {
    if (!file_starts[k - 1] || !file_starts[k] || *file_starts[k] == *file_starts[k - 1]) continue;
    // The gap with its sign turned. A file that starts 100 s before its 600 s predecessor gives
    // 600 + 100 = 700, so swapped files show up here as well as overlapping ones.
    const double overlap = file_durations[k - 1] - seconds_between(*file_starts[k], *file_starts[k - 1]);
    if (overlap > kFileGapTolerance) out_of_order.push_back(k);
  }
  return out_of_order;
}

Result<std::vector<double>> file_starts_on_timeline(const VideoInfo& info, TimelineMode mode,
                                                    std::span<const std::filesystem::path> files) {
  const std::vector<double>& durations = info.file_durations;
  std::vector<double> starts;
  starts.reserve(durations.size());
  if (mode == TimelineMode::EndToEnd) {
    // Accumulated left to right, as the total duration is, so the last end equals it.
    double at = 0.0;
    for (double duration : durations) {
      starts.push_back(at);
      at += duration;
    }
    return starts;
  }

  if (info.file_utc_starts.size() != durations.size()) {
    return std::unexpected(Error::text("Every input file needs its creation time to lay the files by creation times"));
  }
  for (std::size_t k = 0; k < durations.size(); ++k) {
    if (!info.file_utc_starts[k]) {
      return std::unexpected(Error::text(fmt::format(
          "{} has no creation time, so the files cannot be laid by their creation times", name_of(files, k))));
    }
  }
  const UtcInstant first = *info.file_utc_starts.front();
  for (std::size_t k = 0; k < durations.size(); ++k) {
    double start = seconds_between(*info.file_utc_starts[k], first);
    if (k > 0) {
      // Built on the start already settled for the file before, not on its raw creation time, so
      // shifts carry on: 600 s files created at 0, 599 and 1198.5 s begin at 0, 600 and 1200, the
      // last overlap counting as 1.5 s.
      const double previous_end = starts[k - 1] + durations[k - 1];
      const double overlap = previous_end - start;
      if (overlap > kFileGapTolerance) {
        return std::unexpected(Error::text(fmt::format(
            "{} starts {}s before {} ends, by their creation times; files that overlap cannot be laid by "
            "their creation times",
            name_of(files, k), format_seconds(overlap), name_of(files, k - 1))));
      }
      // A gap stays at its measured length, even one too short for gaps_by_creation_times to
      // report; an overlap alone moves the start.
      if (overlap > 0.0) start = previous_end;
    }
    starts.push_back(start);
  }
  return starts;
}

double timeline_end(std::span<const double> file_starts, std::span<const double> file_durations) {
  // The last start picks its duration by index, so there must be at least as many durations as
  // starts; surplus durations are ignored.
  if (file_starts.empty() || file_durations.size() < file_starts.size()) return 0.0;
  return file_starts.back() + file_durations[file_starts.size() - 1];
}

}  // namespace tarnwick
