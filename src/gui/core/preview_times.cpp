// The six preview times: the first, a middle and the last clip, placed on the recording
// exactly as the cutting engine places them, so the frames show what the clips will.
#include "gui/core/preview_times.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"

namespace tarnwick::gui {

namespace {

/// An end time landing on the very end of the recording has no frame to show;
/// it is moved back by one millisecond.
constexpr double kEndBackOff = 0.001;
constexpr double kEndTolerance = 2.220446049250313e-16;

struct ClipSpan {
  double start = 0.0;
  double end = 0.0;
};

/// The clip, among those accepted by `fits`, with the greatest start; the later one on ties.
template <typename Fits>
std::optional<std::size_t> latest_start(const std::vector<ClipSpan>& spans, Fits fits) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (fits(spans[i]) && (!chosen || spans[i].start >= spans[*chosen].start)) chosen = i;
  }
  return chosen;
}

}  // namespace

namespace {

/// The clips' spans at `offset`, placed as the cut places them.
std::vector<ClipSpan> clip_spans(std::span<const ApiClip> clips, UtcInstant recording_start, double offset) {
  std::vector<ClipSpan> spans;
  const ClipWindows placed = clip_windows(clips, recording_start, offset);
  spans.reserve(placed.windows.size());
  for (const ClipWindow& window : placed.windows) spans.push_back({window.position, window.position + window.duration});
  return spans;
}

PreviewPitches pitches_of(const std::vector<ClipSpan>& spans, double length) {
  PreviewPitches pitches;
  // The first clip anchors the sync offset and is shown wherever it lands.
  pitches[0] = 0;
  const double middle = 0.5 * length;
  pitches[1] = latest_start(spans, [&](const ClipSpan& s) { return s.start <= middle && s.end <= length; });
  pitches[2] = latest_start(spans, [&](const ClipSpan& s) { return s.start <= length && s.end <= length; });
  return pitches;
}

}  // namespace

PreviewPitches preview_pitches(std::span<const ApiClip> clips, std::optional<UtcInstant> recording_start,
                               double total_duration, double offset) {
  if (clips.empty() || !recording_start || !(total_duration >= 0.0)) return {};
  return pitches_of(clip_spans(clips, *recording_start, offset), total_duration);
}

PreviewTimes compute_preview_times(std::span<const ApiClip> clips,
                                   std::optional<UtcInstant> recording_start,
                                   double total_duration, double offset, std::optional<std::size_t> picked) {
  PreviewTimes times;
  // A negative or NaN duration only comes from a broken probe: such a recording has
  // no frames to show, so every slot stays empty.
  if (clips.empty() || !recording_start || !(total_duration >= 0.0)) return times;

  const std::vector<ClipSpan> spans = clip_spans(clips, *recording_start, offset);
  const double length = total_duration;
  const auto clamp_to_recording = [length](double x) { return std::min(length, std::max(0.0, x)); };
  const auto end_time = [&](double x) {
    const double clamped = clamp_to_recording(x);
    return std::abs(clamped - length) < kEndTolerance ? std::max(length - kEndBackOff, 0.0) : clamped;
  };
  const auto fill = [&](std::size_t slot, std::optional<std::size_t> pitch) {
    if (!pitch) return;
    times[slot] = clamp_to_recording(spans[*pitch].start);
    times[slot + 1] = end_time(spans[*pitch].end);
  };

  PreviewPitches pitches = pitches_of(spans, length);
  // A picked pitch takes the middle pair, wherever it lies.
  if (picked && *picked < spans.size()) pitches[1] = picked;
  for (std::size_t pair = 0; pair < pitches.size(); ++pair) fill(2 * pair, pitches[pair]);
  return times;
}

std::optional<FileSeek> map_time_to_file(std::span<const double> file_durations, double t) {
  if (!(t >= 0.0)) return std::nullopt;
  double remaining = t;
  for (std::size_t i = 0; i < file_durations.size(); ++i) {
    if (remaining < file_durations[i]) return FileSeek{i, remaining};
    remaining -= file_durations[i];
  }
  return std::nullopt;
}

std::optional<FileSeek> map_time_to_file(std::span<const double> file_starts, std::span<const double> file_durations,
                                         double t) {
  if (!(t >= 0.0)) return std::nullopt;
  const std::size_t count = std::min(file_starts.size(), file_durations.size());
  for (std::size_t i = count; i-- > 0;) {
    if (file_starts[i] <= t) {
      const double seek = t - file_starts[i];
      if (seek < file_durations[i]) return FileSeek{i, seek};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<std::int32_t> offsets_around(std::int32_t offset) {
  std::vector<std::int32_t> offsets{offset};
  const auto in_range = [](std::int64_t v) { return v >= kMinOffset && v <= kMaxOffset; };
  for (std::int64_t d = 1; d <= kPrefetchDistance; ++d) {
    for (const std::int64_t v : {std::int64_t{offset} + d, std::int64_t{offset} - d}) {
      if (in_range(v)) offsets.push_back(static_cast<std::int32_t>(v));
    }
  }
  return offsets;
}

const char* slot_caption(std::size_t slot, std::optional<double> t) {
  return t && slot < kSlotCaptions.size() ? kSlotCaptions[slot] : "-";
}

std::string slot_caption(std::size_t slot, std::optional<double> t, std::uint32_t pitch) {
  if (pitch == 0 || !t || (slot != 2 && slot != 3)) return slot_caption(slot, t);
  return fmt::format("Pitch {} {}", pitch, slot == 2 ? "start" : "end");
}

std::string slot_tooltip(std::optional<double> t) { return fmt::format("{:.2f}s", t.value_or(0.0)); }

}  // namespace tarnwick::gui
