#include "tarnwick/alignment/coverage.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/datetime.h"

namespace tarnwick {
namespace {

UtcInstant after(UtcInstant start, double seconds) {
  return start + std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

/// "2024-04-07 21:10:08 to 21:58:40 UTC", the date said again only when the
/// span ends on another day.
std::string span_text(UtcInstant from, UtcInstant to) {
  // To the millisecond, as the service gives its times: a start read from a
  // file's modification time has nanoseconds no one needs here.
  const auto ms = [](UtcInstant instant) { return UtcInstant(std::chrono::round<std::chrono::milliseconds>(instant)); };
  const std::string first = format_utc(ms(from));
  std::string last = format_utc(ms(to));
  constexpr std::size_t kDate = 11;  // "YYYY-MM-DD "
  if (last.compare(0, kDate, first, 0, kDate) == 0) last.erase(0, kDate);
  // Both end in " UTC": once is enough.
  return fmt::format("{} to {}", first.substr(0, first.size() - 4), last);
}

std::string spans_of(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset) {
  const UtcInstant start = recording.info.recording_start;
  std::string text = fmt::format("it runs {}", span_text(start, after(start, recording.timeline_end())));
  if (!recording.files.empty() && recording.info.date_sources.size() == recording.files.size()) {
    text += fmt::format(" ({})", start_source_words(recording));
  }
  const auto first = std::ranges::min(clips, {}, &ApiClip::start_time).start_time;
  const auto last = std::ranges::max(clips, {}, &ApiClip::end_time).end_time;
  text += fmt::format(", the pitches {}", span_text(first, last));
  // The pitches' own times are what a user can check; the offset that moved them is said beside.
  if (calibration_offset != 0.0) text += fmt::format(" with a calibration offset of {:+.3f}s", calibration_offset);
  return text;
}

}  // namespace

Coverage pitch_coverage(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset,
                        double reach) {
  Coverage coverage;
  coverage.total = clips.size();
  coverage.reach = reach;
  if (clips.empty()) return coverage;
  const double end = recording.timeline_end();
  const ClipWindows placed = clip_windows(clips, recording.info.recording_start, calibration_offset);
  for (const ClipWindow& window : placed.windows) {
    const double from = window.position - reach;
    const double to = window.position + std::max(window.duration, 0.0) + reach;
    // A window of no length meets the recording where it lies; a longer one must reach into it.
    const bool meets = to > from ? from < end && to > 0.0 : from >= 0.0 && from < end;
    if (meets) ++coverage.inside;
  }
  coverage.spans = spans_of(recording, clips, reach > 0.0 ? 0.0 : calibration_offset);
  return coverage;
}

std::optional<Error> no_pitch_inside(const Coverage& coverage, std::string_view what_to_check) {
  if (coverage.total == 0 || coverage.inside > 0) return std::nullopt;
  const std::string where =
      coverage.reach > 0.0
          ? fmt::format(" at any calibration offset the search tries (±{:g} h)", coverage.reach / 3600.0)
          : std::string();
  return Error::sentence(fmt::format("no pitch falls inside the recording{}: {}; check {}", where,
                                     coverage.spans, what_to_check));
}

std::optional<Error> beyond_search_reach(const Recording& recording, std::span<const ApiClip> clips,
                                         std::string_view what_to_check) {
  if (recording.timeline_error) return std::nullopt;
  return no_pitch_inside(pitch_coverage(recording, clips, 0.0, kMaxOffsetSearched), what_to_check);
}

std::optional<std::string> few_pitches_inside(const Coverage& coverage) {
  if (coverage.inside == 0 || coverage.inside * 2 >= coverage.total) return std::nullopt;
  return fmt::format("Warning: only {} of {} pitches fall inside the recording ({})", coverage.inside, coverage.total,
                     coverage.spans);
}

}  // namespace tarnwick
