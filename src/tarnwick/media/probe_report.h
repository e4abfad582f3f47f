// Reading ffprobe's JSON report: the fields the probe needs, as text, the
// duration and the start time as seconds, and a stream's time base. Kept apart from running ffprobe so the reader can be
// tested and fuzzed on any text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick {

/// A stream's time base, num/den seconds a tick, both above 0.
struct TimeBase {
  std::int64_t num = 1;
  std::int64_t den = 1;

  friend bool operator==(const TimeBase&, const TimeBase&) = default;
};

struct FfprobeReport {
  std::string duration;       ///< format.duration
  std::optional<std::string> creation_time;  ///< format.tags.creation_time
  /// codec_name of the first stream whose codec_type is audio; empty without one.
  std::string audio_codec;
  /// format.start_time: where the earliest stream's time stamps begin
  /// (over a second in a transport stream), which -ss counts from.
  std::optional<std::string> start_time;
  /// id of the first video and the first audio stream (an mp4 track id, a
  /// transport stream PID: "0x1011"), in that order, those that have one.
  std::vector<std::string> stream_ids;
  /// codec_name of the first video stream ("h264", "hevc"); empty without one.
  std::string video_codec;
  /// Frames a second of the first video stream, from its avg_frame_rate
  /// ("30000/1001"), else its r_frame_rate; none when neither is a rate.
  std::optional<double> frame_rate;
  /// has_b_frames of the first video stream: how many frames its decoder
  /// holds back to put them in order, so more than 0 when it has B-frames.
  std::optional<int> reorder_depth;
  /// time_base of the first video stream ("1/15360"): the ticks ffmpeg counts
  /// its frames in; none without a video stream or when it is no time base.
  std::optional<TimeBase> video_time_base;
  /// format.tags["com.apple.quicktime.creationdate"], as phones write it.
  std::optional<std::string> creation_date;
};

/// format.duration must be there as text. The creation time is taken when
/// format.tags holds it; there it must be text. The streams' facts and the
/// creation date are taken when they are there as text; anything else about
/// them is as good as their absence, since a cut can go on without them.
/// The rest is ignored.
Result<FfprobeReport> read_ffprobe_report(std::string_view text);

/// A rate as ffprobe writes it, "30000/1001" or "25"; none for "0/0" or anything else.
std::optional<double> parse_rate(std::string_view text);

/// The whole text must be a decimal number: no spaces, nothing after it.
Result<double> parse_seconds(const std::string& text);

/// A time base as ffprobe writes it, "1/90000"; none for "0/0" or anything else.
std::optional<TimeBase> parse_time_base(std::string_view text);

/// format.start_time of `file`'s report in seconds, the one reading of it:
/// a file that states none ("N/A" or no field) starts at 0, as ffmpeg takes
/// it; anything else that is no number is an error naming the file.
Result<double> read_start_time(const std::optional<std::string>& text, std::string_view file);

}  // namespace tarnwick
