// AVCHD-like test recordings made with the real ffmpeg: H.264 with B-frames
// in a transport stream of 192-byte packets (or 188), AC-3 or LPCM sound or
// none, and the camcorder's MDPM date in an SEI of the first frame and every
// key frame. Also the SEI NAL units themselves, for the readers' own tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick::testing {

struct AvchdParams {
  double seconds = 2.0;
  int rate = 25;
  std::string size = "160x120";
  double picture_start = 0.0;  ///< where in the test picture's own clock the video begins, so files differ
  int keyframe_interval = 12;  ///< frames
  int b_frames = 2;
  /// The camera clock's reading, "2024-06-14 19:05:00"; empty: no MDPM SEI, only x264's own.
  std::string date = "2024-06-14 19:05:00";
  int zone = 0x68;                 ///< the MDPM zone byte; 0x68 is -04:00 in daylight time
  bool date_in_key_frames = true;  ///< as camcorders write it; false: in the first frame only
  /// Empty: no sound; else a 48 kHz stereo tone in "ac3" or "pcm_bluray" (AVCHD's LPCM).
  std::string audio_codec{};
  int packet_size = 192;   ///< 192 as in AVCHD's .MTS and .m2ts, or 188 as in .ts
  double ts_offset = 0.0;  ///< seconds added to every time stamp (ffmpeg's -output_ts_offset)
  /// Seconds the sound begins before the video, as in some camcorders'
  /// files; the sound then lasts that much longer.
  double video_delay = 0.0;
};

/// Writes the recording of `params` to `file`; on Windows the Linux ffmpeg
/// makes it behind test_media_service, as make_video's files are.
void make_avchd(const std::filesystem::path& file, const AvchdParams& params = {});

/// What make_avchd does on Linux, with the ffmpeg on PATH; test_media_service runs it too.
/// The picture is encoded once without B-frames to an H.264 stream, the SEI put
/// into it, and encoded again from that with libx264's `-udu_sei`, which keeps
/// each frame's user data SEI on the same frame: a stream copy cannot give a
/// raw H.264 stream with B-frames its presentation times.
Result<void> write_avchd(const std::filesystem::path& file, const AvchdParams& params);

/// The parameters as query fields for test_media_service, and back.
std::vector<std::pair<std::string, std::string>> avchd_query(const AvchdParams& params);
AvchdParams avchd_params_from(const std::function<std::string(const std::string&)>& field);

struct SeiMessage {
  int type = 5;  ///< 5: user data unregistered, 6: recovery point
  std::string payload;
};

/// An H.264 SEI NAL unit with a four-byte start code holding `messages`,
/// escaped with emulation prevention bytes as encoders do.
std::string sei_nal(const std::vector<SeiMessage>& messages);

/// A camcorder's MDPM user data (UUID, "MDPM", a count, then a tag byte and
/// four data bytes each): a zero time code, tags 0x18 (zone, year, month) and
/// 0x19 (day, hour, minute, second) of `date` ("2024-06-14 19:05:00") in BCD,
/// and a maker tag.
std::string mdpm_payload(std::string_view date, int zone);

/// `nal` put before the first slice of the first access unit of an H.264
/// stream in Annex B form, and also of every IDR access unit when `key_frames`.
std::string insert_before_slices(std::string_view stream, std::string_view nal, bool key_frames);

}  // namespace tarnwick::testing
