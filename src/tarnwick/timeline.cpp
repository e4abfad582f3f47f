// Placing pitches on the recording: the start table, the sync offset and one
// outcome per clip. Pure arithmetic, so the cutting loop and its tests can
// share it without touching files or processes.
#include "tarnwick/timeline.h"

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

ClipPlacement place_one(double position, double duration, double total_duration,
                        const std::vector<double>& starts) {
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

  // A clip that ends exactly where a file begins does not reach into that file;
  // rounding in P + D may put the end a hair past the recording, which still
  // belongs to the last file.
  const double end = position + placed.duration;
  std::size_t last = last_start_at_or_before(starts, end);
  if (starts[last] == end && last > 0) --last;
  last = std::clamp(last, first, file_count - 1);

  placed.first_file = first;
  placed.last_file = last;
  placed.offset = position - starts[first];
  placed.outcome = last == first ? ClipPlacement::Outcome::SingleFile : ClipPlacement::Outcome::Spanning;
  return placed;
}

}  // namespace

std::string format_seconds(double seconds) { return fmt::format("{:.3f}", seconds); }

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

Placement place_clips(double calibration_offset, std::span<const double> file_durations,
                      UtcInstant recording_start, double total_duration, std::span<const ApiClip> clips) {
  Placement placement;
  if (clips.empty() || file_durations.empty()) return placement;

  // The first clip as listed anchors the clock, not the earliest one.
  const UtcInstant anchor = clips.front().start_time;
  placement.sync_offset = seconds_between(anchor, recording_start) + calibration_offset;

  const std::vector<double> starts = start_table(file_durations);
  placement.clips.reserve(clips.size());
  for (const ApiClip& clip : clips) {
    const double position = seconds_between(clip.start_time, anchor) + placement.sync_offset;
    const double duration = seconds_between(clip.end_time, clip.start_time);
    placement.clips.push_back(place_one(position, duration, total_duration, starts));
  }
  return placement;
}

}  // namespace tarnwick
