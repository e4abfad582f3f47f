// Durations and the recording start of the source files, read with ffprobe,
// and what the preview grabs need of each file, so that they run ffmpeg alone.
#pragma once

#include <filesystem>
#include <concepts>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "tarnwick/camera_clock.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"
#include "tarnwick/media/file_dates.h"
#include "tarnwick/media/probe_report.h"

namespace tarnwick {

/// What kind of video the cameras wrote, for the reader of a report: the
/// offset search reads B-frames and high frame rates differently.
struct VideoStream {
  std::string codec;                  ///< ffprobe's codec_name: "h264", "hevc"
  std::optional<double> frame_rate;   ///< frames a second, 29.97 for 30000/1001
  std::optional<bool> b_frames;       ///< whether frames are shown in another order than decoded
};

struct VideoInfo {
  UtcInstant recording_start;          ///< start of the first file
  double total_duration = 0.0;         ///< seconds, sum of file_durations
  std::vector<double> file_durations;  ///< seconds, one per file in order
  /// One per file: where its time stamps begin, in seconds (0 for most mp4
  /// files, over a second in a transport stream): the earliest stream's
  /// start, which -ss counts from, and so a concat list's inpoint too.
  std::vector<double> file_start_times;
  /// One per file: the time base of its first video stream, which a grab
  /// rounds its seeks into; none when ffprobe named none.
  std::vector<std::optional<TimeBase>> file_time_bases;
  /// One per file: whether it is a transport stream (.ts, .mts), which has no
  /// index to seek in (see is_transport_stream).
  std::vector<bool> file_transport_streams;
  /// One per file: the ids of its first video and first audio stream, those
  /// it has ("0x1", "0x1011"), for a concat list to take those streams alone.
  std::vector<std::vector<std::string>> file_stream_ids;
  /// One per file: the codec of its first audio stream as ffprobe names it
  /// ("aac", "pcm_s16le"); empty when the file has no audio.
  std::vector<std::string> audio_codecs;
  /// The first file's video stream, as the run report describes it.
  VideoStream video;
  /// One per file: every date it carries that can tell when it began.
  std::vector<FileDates> file_dates;
  /// One per file: its start from the best of its dates on the probe's clock
  /// (see file_start).
  std::vector<std::optional<UtcInstant>> file_utc_starts;
  /// One per file: where that start came from.
  std::vector<DateSource> date_sources;
  // A field that holds one entry per file belongs in each_file_field below.
};

/// Calls `visit` on every field of `info` that holds one entry per file, in
/// the files' order: whatever puts the files in another order moves them
/// all with it, so a field that is one entry per file is named here, once.
template <typename Info, typename Visit>
  requires std::same_as<std::remove_const_t<Info>, VideoInfo>
void each_file_field(Info& info, Visit&& visit) {
  visit(info.file_durations);
  visit(info.file_start_times);
  visit(info.file_time_bases);
  visit(info.file_transport_streams);
  visit(info.file_stream_ids);
  visit(info.audio_codecs);
  visit(info.file_dates);
  visit(info.file_utc_starts);
  visit(info.date_sources);
}

/// Probes every file in order and reads each one's start on `clock` (see
/// file_start); the first failure, or a file without any date, ends the probe.
Result<VideoInfo> probe_video(const std::vector<std::filesystem::path>& input_files,
                              const CameraClock& clock = {});

}  // namespace tarnwick
