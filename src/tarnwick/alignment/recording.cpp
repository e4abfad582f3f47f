#include "tarnwick/alignment/recording.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "tarnwick/alignment/file_timeline.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/input_files.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {

namespace {

template <typename T>
void permute(std::vector<T>& values, const std::vector<std::size_t>& order) {
  if (values.size() != order.size()) return;
  std::vector<T> moved;
  moved.reserve(values.size());
  for (std::size_t from : order) moved.push_back(std::move(values[from]));
  values = std::move(moved);
}

/// Puts every per-file entry in `order` (order[i]: which entry comes i-th).
void reorder(Recording& recording, const std::vector<std::size_t>& order) {
  VideoInfo& info = recording.info;
  permute(recording.files, order);
  permute(recording.listed_positions, order);
  each_file_field(info, [&order](auto& field) { permute(field, order); });
}

std::size_t first_listed(const Recording& recording) {
  const auto at = std::ranges::find(recording.listed_positions, std::size_t{0});
  return at == recording.listed_positions.end() ? 0 : static_cast<std::size_t>(at - recording.listed_positions.begin());
}

}  // namespace

std::size_t described_file(const Recording& recording) {
  return recording.given_start ? first_listed(recording) : 0;
}

std::string start_source_words(const Recording& recording) {
  const std::size_t file = described_file(recording);
  const std::string name = path_text(recording.files[file]);
  switch (recording.info.date_sources[file]) {
    case DateSource::RecordingStart: return "as given";
    case DateSource::CreationTime: return fmt::format("from {}'s creation time", name);
    case DateSource::CreationDate: return fmt::format("from {}'s creation date", name);
    case DateSource::CameraDate: return fmt::format("from the date {}'s camera wrote into its video", name);
    case DateSource::ModificationTime: return fmt::format("from {}'s modification time", name);
  }
  return "from its files";
}

namespace {

/// The line naming where the recording's start came from, when that is not
/// simply its creation time.
std::optional<std::string> start_source_note(const Recording& recording) {
  const std::size_t described = described_file(recording);
  switch (recording.info.date_sources[described]) {
    case DateSource::RecordingStart:
      if (!recording.given_start->offset && recording.camera_clock.is_auto()) {
        return fmt::format("Recording start: as given, {}, read as eastern (it states no offset from UTC)",
                           recording.given_start->text);
      }
      return fmt::format("Recording start: as given, {}", recording.given_start->text);
    case DateSource::CreationTime:
      return std::nullopt;
    case DateSource::CreationDate:
      // The auto clock's own line says it took this date.
      if (recording.camera_clock.is_auto()) return std::nullopt;
      return fmt::format("Recording start: {} (it has no creation time)", start_source_words(recording));
    case DateSource::CameraDate:
      return "Recording start: " + start_source_words(recording);
    case DateSource::ModificationTime:
      return fmt::format(
          "Recording start: {} less its duration; check it with --calibration-offset auto or the previews",
          start_source_words(recording));
  }
  return std::nullopt;
}

/// The line on the clock the start was read on; none for the default clock.
std::optional<std::string> clock_note(const Recording& recording, const std::optional<LocalInstant>& reading) {
  const CameraClock& clock = recording.camera_clock;
  const std::size_t described = described_file(recording);
  const FileDates& dates = recording.info.file_dates[described];
  if (clock.is_auto()) {
    switch (recording.info.date_sources[described]) {
      case DateSource::CreationDate:
        return fmt::format("Camera clock: auto ({} from the file's own creation date)",
                           format_utc_offset(dates.creation_date->offset));
      case DateSource::CameraDate:
        if (dates.camera_date_offset) {
          return fmt::format("Camera clock: auto ({} from the time zone the camera wrote beside its date)",
                             format_utc_offset(*dates.camera_date_offset));
        }
        break;
      case DateSource::ModificationTime:
      case DateSource::RecordingStart:
        return std::nullopt;
      case DateSource::CreationTime:
        break;
    }
    return fmt::format("Camera clock: auto (no creation date with an offset in {}; read as eastern)",
                       path_text(recording.files[described]));
  }
  if (clock == CameraClock() || !reading) return std::nullopt;
  return fmt::format("Camera clock: {} ({} at the recording start)", clock.name(),
                     format_utc_offset(clock.utc_offset_at(*reading)));
}

/// Every file's start from its own dates on `clock`, the first one listed
/// moved to `given` with the rest after it, and the lines that say so.
Result<Recording> read_starts(Recording recording, const CameraClock& clock, const std::optional<GivenStart>& given) {
  VideoInfo& info = recording.info;
  recording.camera_clock = clock;
  recording.given_start = given;
  for (std::size_t i = 0; i < recording.files.size(); ++i) {
    auto start = file_start(info.file_dates[i], clock);
    if (!start) return std::unexpected(Error(start.error()).with_context("start of " + path_text(recording.files[i])));
    info.file_utc_starts[i] = start->start;
    info.date_sources[i] = start->source;
  }
  if (given) {
    auto start = given->on(clock);
    if (!start) return std::unexpected(Error(start.error()).with_context("recording start"));
    const std::size_t first = first_listed(recording);
    const auto shift = *start - *info.file_utc_starts[first];
    for (auto& file_start : info.file_utc_starts) *file_start += shift;
    info.date_sources[first] = DateSource::RecordingStart;
  }
  return recording;
}

/// The lines on where the recording's start came from: the given start, or
/// the first file's own date.
void describe_start(Recording& recording) {
  recording.start_notes.clear();
  if (recording.files.empty()) return;
  std::optional<LocalInstant> reading;
  if (recording.given_start) {
    if (!recording.given_start->offset) reading = recording.given_start->reading;
  } else if (auto start = file_start(recording.info.file_dates.front(), recording.camera_clock)) {
    reading = start->reading;
  }
  if (auto line = start_source_note(recording)) recording.start_notes.push_back(std::move(*line));
  if (auto line = clock_note(recording, reading)) recording.start_notes.push_back(std::move(*line));
}

}  // namespace

double Recording::timeline_end() const { return tarnwick::timeline_end(file_starts, info.file_durations); }

Result<Recording> open_recording(const std::filesystem::path& source, const CameraClock& clock,
                                 TimelineMode timeline, const std::optional<GivenStart>& given_start) {
  auto listed = list_input_files(source);
  if (!listed) return std::unexpected(listed.error());
  Recording recording;
  recording.source = source;
  recording.files = std::move(listed->files);
  recording.listed_positions.resize(recording.files.size());
  std::iota(recording.listed_positions.begin(), recording.listed_positions.end(), std::size_t{0});
  recording.file_notes = std::move(listed->notes);
  auto info = probe_video(recording.files, clock);
  if (!info) return std::unexpected(info.error());
  recording.info = std::move(*info);
  auto read = read_starts(std::move(recording), clock, given_start);
  if (!read) return std::unexpected(read.error());
  return lay_on_timeline(std::move(*read), timeline);
}

Result<Recording> read_starts_again(const Recording& recording, const CameraClock& clock,
                                    const std::optional<GivenStart>& given_start) {
  auto read = read_starts(recording, clock, given_start);
  if (!read) return std::unexpected(read.error());
  return lay_on_timeline(std::move(*read), recording.timeline);
}

Result<Recording> read_on_clock(const Recording& recording, const CameraClock& clock) {
  return read_starts_again(recording, clock, recording.given_start);
}

Recording lay_on_timeline(Recording recording, TimelineMode timeline) {
  recording.timeline = timeline;
  recording.file_starts.clear();
  recording.timeline_error.reset();
  recording.warnings.clear();
  VideoInfo& info = recording.info;

  // End to end the files follow the listing; by creation times, their starts
  // (the listing breaks ties, so chapters sharing one creation time stay in order).
  std::vector<std::size_t> order(recording.files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    const std::size_t listed_a = recording.listed_positions[a], listed_b = recording.listed_positions[b];
    if (timeline == TimelineMode::CreationTimes && info.file_utc_starts[a] != info.file_utc_starts[b]) {
      return info.file_utc_starts[a] < info.file_utc_starts[b];
    }
    return listed_a < listed_b;
  });
  reorder(recording, order);
  info.recording_start = *info.file_utc_starts.front();
  describe_start(recording);

  // Laid end to end, every pitch after a gap would be cut early by the gap,
  // and every pitch after a file out of order in the wrong file: the files'
  // own starts show both, so the user hears of them.
  if (timeline == TimelineMode::EndToEnd) {
    for (std::size_t k : files_out_of_order(info.file_durations, info.file_utc_starts)) {
      recording.warnings.push_back(fmt::format(
          "Warning: the files' name order is not their recording order by creation times ({} starts before {} "
          "ends); --timeline creation-times orders them by creation time",
          path_text(recording.files[k]), path_text(recording.files[k - 1])));
    }
    for (const FileGap& gap : gaps_by_creation_times(info.file_durations, info.file_utc_starts)) {
      recording.warnings.push_back(fmt::format(
          "Warning: {} starts {}s after {} ends, by their creation times; the run lays them end to end "
          "(--timeline creation-times lays each file at its own start)",
          path_text(recording.files[gap.file]), format_seconds(gap.seconds), path_text(recording.files[gap.file - 1])));
    }
  }
  auto starts = file_starts_on_timeline(info, timeline, recording.files);
  if (starts) {
    recording.file_starts = std::move(*starts);
  } else {
    recording.timeline_error = std::move(starts.error());
  }
  return recording;
}

Result<Placement> place_clips(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset) {
  if (recording.timeline_error) return std::unexpected(*recording.timeline_error);
  const VideoInfo& info = recording.info;
  if (recording.files.empty() || info.file_durations.size() != recording.files.size()) {
    return std::unexpected(Error::text("Every input file needs exactly one duration"));
  }
  if (recording.timeline == TimelineMode::EndToEnd) {
    return place_clips(calibration_offset, info.file_durations, info.recording_start, info.total_duration, clips);
  }
  if (recording.file_starts.size() != recording.files.size()) {
    return std::unexpected(Error::text("Every input file needs exactly one start on the timeline"));
  }
  return place_clips(calibration_offset, recording.file_starts, info.file_durations, info.recording_start, clips);
}

}  // namespace tarnwick
