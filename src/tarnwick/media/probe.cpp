#include "tarnwick/media/probe.h"

#include <fmt/format.h>

#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/probe_report.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

Result<VideoInfo> probe_video(const std::vector<std::filesystem::path>& input_files, const CameraClock& clock) {
  if (input_files.empty()) return std::unexpected(Error::text("No input files to probe"));
  VideoInfo info;
  for (std::size_t i = 0; i < input_files.size(); ++i) {
    auto output = run_captured(find_ffprobe(), {"-v", "quiet", "-print_format", "json", "-show_format",
                                                "-show_streams", path_text(input_files[i])});
    if (!output) return std::unexpected(output.error());
    // Every error says which file it is about: a folder can hold dozens.
    const std::string file = path_text(input_files[i]);
    if (!output->status.success()) {
      return std::unexpected(
          Error::text(fmt::format("probe of {}: ffprobe failed (code {})", file, output->status.render())));
    }
    auto report = read_ffprobe_report(output->out);
    if (!report) return std::unexpected(Error(report.error()).with_context("ffprobe report of " + file));
    auto created = parse_rfc3339_strict(report->creation_time);
    if (!created) return std::unexpected(Error(created.error()).with_context("creation time of " + file));
    // The camera writes its own wall-clock time into a field labelled UTC.
    const LocalInstant reading(created->time_since_epoch());
    // A date that cannot be read is as good as none: creation_time still says when.
    std::optional<OffsetInstant> creation_date;
    if (report->creation_date) {
      if (auto date = parse_creation_date(*report->creation_date)) creation_date = *date;
    }
    auto start = clock.start_of(reading, creation_date);
    if (!start) return std::unexpected(Error(start.error()).with_context("creation time of " + file));
    auto duration = parse_seconds(report->duration);
    if (!duration) return std::unexpected(Error(duration.error()).with_context("duration of " + file));
    if (i == 0) {
      info.recording_start = *start;
      info.camera_reading = reading;
    }
    info.file_camera_readings.push_back(reading);
    info.file_utc_starts.push_back(*start);
    info.file_durations.push_back(*duration);
    info.audio_codecs.push_back(std::move(report->audio_codec));
    info.creation_dates.push_back(creation_date);
    info.total_duration += *duration;
  }
  return info;
}

}  // namespace tarnwick
