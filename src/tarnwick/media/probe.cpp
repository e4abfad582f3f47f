#include "tarnwick/media/probe.h"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/probe_failure.h"
#include "tarnwick/media/probe_report.h"
#include "tarnwick/media/ts_index.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

/// When the file was last written, less `duration` seconds; none when the
/// file system cannot say.
std::optional<UtcInstant> modified_start(const std::filesystem::path& file, double duration) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  if (error || !std::isfinite(duration)) return std::nullopt;
  const auto instant = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(written));
  return UtcInstant(instant.time_since_epoch()) -
         std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(duration * 1e9)));
}

/// The date a camcorder wrote into the first pictures of a transport stream.
/// A file that cannot be read for it has none: the other sources still serve.
void read_camera_date(FileSource& source, const std::filesystem::path& file, FileDates& dates) {
  auto date = read_ts_camera_date(source, path_text(file));
  if (!date || !*date) return;
  dates.camera_date = (*date)->reading;
  dates.camera_date_offset = (*date)->utc_offset;
}

}  // namespace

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
      // The probe itself stays quiet; only a refused file is asked about once
      // more, with ffprobe saying why.
      std::string reason;
      if (auto told = run_captured(find_ffprobe(), {"-v", "error", path_text(input_files[i])})) {
        reason = probe_failure_reason(told->err, file);
      }
      return std::unexpected(Error::text(fmt::format("probe of {}: ffprobe failed (code {}){}", file,
                                                     output->status.render(),
                                                     probe_failure_words(input_files[i], reason))));
    }
    auto report = read_ffprobe_report(output->out);
    if (!report) return std::unexpected(Error(report.error()).with_context("ffprobe report of " + file));
    auto duration = parse_seconds(report->duration);
    if (!duration) return std::unexpected(Error(duration.error()).with_context("duration of " + file));
    auto start_time = read_start_time(report->start_time, file);
    if (!start_time) return std::unexpected(start_time.error());
    // Read from its first packets, as every reader of its frames tells one apart.
    auto source = FileSource::open(input_files[i]);
    const bool transport_stream = source && is_transport_stream(*source);

    FileDates dates;
    if (report->creation_time) {
      auto created = parse_rfc3339_strict(*report->creation_time);
      if (!created) return std::unexpected(Error(created.error()).with_context("creation time of " + file));
      // The camera writes its own wall-clock time into a field labelled UTC.
      dates.creation_time = LocalInstant(created->time_since_epoch());
    }
    // A date that cannot be read is as good as none: the other sources still say when.
    if (report->creation_date) {
      if (auto date = parse_creation_date(*report->creation_date)) dates.creation_date = *date;
    }
    if (!dates.creation_time && !dates.creation_date && transport_stream) {
      read_camera_date(*source, input_files[i], dates);
    }
    dates.modified_start = modified_start(input_files[i], *duration);

    auto start = file_start(dates, clock);
    if (!start) return std::unexpected(Error(start.error()).with_context("start of " + file));
    if (i == 0) {
      info.recording_start = start->start;
      info.video.codec = report->video_codec;
      info.video.frame_rate = report->frame_rate;
      if (report->reorder_depth) info.video.b_frames = *report->reorder_depth > 0;
    }
    info.file_dates.push_back(dates);
    info.file_utc_starts.push_back(start->start);
    info.date_sources.push_back(start->source);
    info.file_durations.push_back(*duration);
    info.file_start_times.push_back(*start_time);
    info.file_time_bases.push_back(report->video_time_base);
    info.file_transport_streams.push_back(transport_stream);
    info.file_stream_ids.push_back(std::move(report->stream_ids));
    info.audio_codecs.push_back(std::move(report->audio_codec));
    info.total_duration += *duration;
  }
  return info;
}

}  // namespace tarnwick
