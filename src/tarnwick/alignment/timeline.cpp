// Placing pitches on the recording: the start table, the sync offset and one
// outcome per clip. Pure arithmetic, so the cutting loop and its tests can
// share it without touching files or processes.
#include "tarnwick/alignment/timeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace tarnwick {

namespace {

/// Index of the last table entry not greater than `value`, 0 when every entry is greater.
std::size_t last_start_at_or_before(const std::vector<double>& starts, double value) {
  auto after = std::upper_bound(starts.begin(), starts.end(), value);
  if (after == starts.begin()) return 0;
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

/// Files laid end to end: entry k is where file k begins, the last entry is the end.
std::vector<double> start_table(std::span<const double> file_durations) {
  std::vector<double> starts;
  starts.reserve(file_durations.size() + 1);
  double at = 0.0;
  starts.push_back(at);
  for (double duration : file_durations) {
    at += duration;
    starts.push_back(at);
  }
  return starts;
}

/// The start table of files at their own starts: entry k is where file k
/// begins, the last entry where the last file ends.
std::vector<double> start_table(std::span<const double> file_starts, std::span<const double> file_durations) {
  std::vector<double> starts(file_starts.begin(), file_starts.end());
  starts.push_back(file_starts.back() + file_durations[file_starts.size() - 1]);
  return starts;
}

/// `durations` is empty for files laid end to end, where no gap can occur.
ClipPlacement place_one(double position, double duration, double total_duration,
                        const std::vector<double>& starts, std::span<const double> durations) {
  ClipPlacement placed;
  placed.position = position;
  placed.duration = duration;

  if (position < 0.0 || position > total_duration) {
    placed.outcome = ClipPlacement::Outcome::OutOfRange;
    return placed;
  }
  if (position + duration > total_duration) placed.duration = total_duration - position;
  if (placed.duration <= 0.0) {
    placed.outcome = ClipPlacement::Outcome::NonPositiveDuration;
    return placed;
  }

  const std::size_t file_count = starts.size() - 1;
  if (file_count == 1) {
    placed.outcome = ClipPlacement::Outcome::SingleFile;
    placed.offset = position;
    return placed;
  }

  const std::size_t first = last_start_at_or_before(starts, position);
  if (first >= file_count) {
    placed.outcome = ClipPlacement::Outcome::BeyondSegments;
    return placed;
  }
  const auto file_end = [&](std::size_t k) { return starts[k] + durations[k]; };
  if (!durations.empty() && position >= file_end(first)) {
    // Past the end of its file and before the next one begins.
    placed.outcome = ClipPlacement::Outcome::InGap;
    placed.first_file = first;
    placed.last_file = first;
    return placed;
  }

  // A clip that ends exactly where a file begins does not reach into that file;
  // rounding in P + D may put the end a hair past the recording, which still
  // belongs to the last file.
  const double end = position + placed.duration;
  std::size_t last = last_start_at_or_before(starts, end);
  if (starts[last] == end && last > 0) --last;
  last = std::clamp(last, first, file_count - 1);
  // A clip that runs into a gap ends with its file, as one at the end of the
  // recording ends with it; files that meet exactly are joined.
  if (!durations.empty()) {
    for (std::size_t k = first; k < last; ++k) {
      if (starts[k + 1] != file_end(k)) {
        last = k;
        break;
      }
    }
    if (end > file_end(last)) placed.duration = file_end(last) - position;
  }

  placed.first_file = first;
  placed.last_file = last;
  placed.offset = position - starts[first];
  placed.outcome = last == first ? ClipPlacement::Outcome::SingleFile : ClipPlacement::Outcome::Spanning;
  return placed;
}

Placement place_all(double calibration_offset, const std::vector<double>& starts, double total_duration,
                    std::span<const double> durations, UtcInstant recording_start, std::span<const ApiClip> clips) {
  const ClipWindows placed = clip_windows(clips, recording_start, calibration_offset);
  Placement placement;
  placement.sync_offset = placed.sync_offset;
  placement.clips.reserve(placed.windows.size());
  for (const ClipWindow& window : placed.windows) {
    placement.clips.push_back(place_one(window.position, window.duration, total_duration, starts, durations));
  }
  return placement;
}

}  // namespace

double seconds_between(UtcInstant a, UtcInstant b) {
  // a − b in nanoseconds overflows 64 bits once the instants are more than 292
  // years apart (a pitch in 1700 beside a recording in 2024), so whole seconds
  // and the nanoseconds within them are subtracted apart; neither can overflow.
  using namespace std::chrono;
  const auto a_seconds = floor<seconds>(a);
  const auto b_seconds = floor<seconds>(b);
  std::int64_t whole = (a_seconds - b_seconds).count();
  std::int64_t nanos = ((a - a_seconds) - (b - b_seconds)).count();  // within ±1 s
  // Both parts get the sign of the whole difference, so that dropping the
  // sub-millisecond rest truncates toward zero.
  if (whole > 0 && nanos < 0) {
    --whole;
    nanos += 1'000'000'000;
  } else if (whole < 0 && nanos > 0) {
    ++whole;
    nanos -= 1'000'000'000;
  }
  const std::int64_t millis = whole * 1000 + nanos / 1'000'000;
  return static_cast<double>(millis) / 1000.0;
}

ClipWindows clip_windows(std::span<const ApiClip> clips, UtcInstant recording_start, double calibration_offset) {
  ClipWindows placed;
  if (clips.empty()) return placed;
  const UtcInstant anchor = clips.front().start_time;
  placed.sync_offset = seconds_between(anchor, recording_start) + calibration_offset;
  placed.windows.reserve(clips.size());
  for (const ApiClip& clip : clips) {
    placed.windows.push_back({seconds_between(clip.start_time, anchor) + placed.sync_offset,
                              seconds_between(clip.end_time, clip.start_time)});
  }
  return placed;
}

Placement place_clips(double calibration_offset, std::span<const double> file_durations,
                      UtcInstant recording_start, double total_duration, std::span<const ApiClip> clips) {
  if (clips.empty() || file_durations.empty()) return {};
  return place_all(calibration_offset, start_table(file_durations), total_duration, {}, recording_start, clips);
}

Placement place_clips(double calibration_offset, std::span<const double> file_starts,
                      std::span<const double> file_durations, UtcInstant recording_start,
                      std::span<const ApiClip> clips) {
  if (clips.empty() || file_starts.empty() || file_durations.size() != file_starts.size()) return {};
  const std::vector<double> starts = start_table(file_starts, file_durations);
  return place_all(calibration_offset, starts, starts.back(), file_durations, recording_start, clips);
}

}  // namespace tarnwick
