#include "tarnwick/alignment/recording.h"

#include <utility>

#include <fmt/format.h>

#include "tarnwick/alignment/file_timeline.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {

namespace {

/// Where each file's start came from on `clock`, and the clock lines.
void describe_clock(Recording& recording, const CameraClock& clock) {
  const VideoInfo& info = recording.info;
  recording.camera_clock = clock;
  recording.date_sources.clear();
  for (std::size_t i = 0; i < recording.files.size(); ++i) {
    const bool own_date = clock.is_auto() && i < info.creation_dates.size() && info.creation_dates[i];
    recording.date_sources.push_back(own_date ? DateSource::CreationDate : DateSource::CreationTime);
  }
  // Only a clock the user chose is worth a line: the default one says what it always has.
  recording.clock_notes.clear();
  if (clock.is_auto()) {
    if (recording.date_sources.front() == DateSource::CreationDate) {
      recording.clock_notes.push_back(fmt::format("Camera clock: auto ({} from the file's own creation date)",
                                                  format_utc_offset(info.creation_dates.front()->offset)));
    } else {
      recording.clock_notes.push_back(fmt::format(
          "Camera clock: auto (no creation date with an offset in {}; read as eastern)",
          path_text(recording.files.front())));
    }
  } else if (clock != CameraClock()) {
    recording.clock_notes.push_back(fmt::format("Camera clock: {} ({} at the recording start)", clock.name(),
                                                format_utc_offset(clock.utc_offset_at(info.camera_reading))));
  }
}

}  // namespace

double Recording::timeline_end() const { return tarnwick::timeline_end(file_starts, info.file_durations); }

Result<Recording> open_recording(const std::filesystem::path& source, const CameraClock& clock,
                                 TimelineMode timeline) {
  auto listed = list_input_files(source);
  if (!listed) return std::unexpected(listed.error());
  Recording recording;
  recording.source = source;
  recording.files = std::move(listed->files);
  recording.took_mov_files = listed->took_mov_files;
  if (recording.took_mov_files) {
    recording.file_notes.push_back(
        fmt::format("Taking {} .mov files: the folder holds no .mp4 files", recording.files.size()));
  }
  auto info = probe_video(recording.files, clock);
  if (!info) return std::unexpected(info.error());
  // The probe read every start on `clock` already.
  recording.info = std::move(*info);
  describe_clock(recording, clock);
  return lay_on_timeline(std::move(recording), timeline);
}

Result<Recording> read_on_clock(const Recording& recording, const CameraClock& clock) {
  Recording read = recording;
  VideoInfo& info = read.info;
  for (std::size_t i = 0; i < info.file_camera_readings.size(); ++i) {
    if (!info.file_camera_readings[i]) continue;
    const std::optional<OffsetInstant> date = i < info.creation_dates.size() ? info.creation_dates[i] : std::nullopt;
    auto start = clock.start_of(*info.file_camera_readings[i], date);
    if (!start) return std::unexpected(Error(start.error()).with_context("creation time of " + path_text(read.files[i])));
    info.file_utc_starts[i] = *start;
  }
  info.recording_start = *info.file_utc_starts.front();
  describe_clock(read, clock);
  return lay_on_timeline(std::move(read), recording.timeline);
}

Recording lay_on_timeline(Recording recording, TimelineMode timeline) {
  recording.timeline = timeline;
  recording.file_starts.clear();
  recording.timeline_error.reset();
  recording.warnings.clear();
  const VideoInfo& info = recording.info;
  // Laid end to end, every pitch after a gap would be cut early by the gap:
  // the files' own creation times show it, so the user hears of it.
  if (timeline == TimelineMode::EndToEnd) {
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

}  // namespace tarnwick
