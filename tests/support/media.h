// Test recordings generated with the real ffmpeg at test time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::testing {

struct VideoParams {
  double seconds = 2.0;
  double picture_start = 0.0;  ///< where in the test picture's own clock the video begins, so files differ
  std::string creation_time = "2024-04-07T17:10:03.000000Z";  ///< empty: no creation time
  int rate = 10;
  std::string size = "160x120";
  int keyframe_interval = 1;  ///< 1: every frame is a keyframe, so cuts land exactly
  /// "libx264" (H.264) or "libx265" (HEVC tagged hvc1, as Apple's and many cameras' files are); no B-frames.
  std::string encoder = "libx264";
  /// empty: no audio; else a 48 kHz stereo tone in this codec ("aac", "pcm_s16le")
  std::string audio_codec{};
  /// com.apple.quicktime.creationdate as phones write it ("2024-06-14T19:05:00-0400"); empty: none.
  std::string creation_date{};
  /// The start time code of a tmcd track, "17:10:03:00", as GoPros and camcorders write one; empty: none.
  std::string timecode{};
};

/// Writes a video of testsrc2 (a picture that changes every frame) to `file`,
/// an mp4 or a mov as its extension says. On Windows the Linux ffmpeg makes it
/// (see media_windows.cpp).
void make_video(const std::filesystem::path& file, const VideoParams& params = {});

/// Runs the Linux ffmpeg with `args` (inputs and options, lavfi sources only)
/// and then `-y file`, whose extension chooses the container. On Windows the
/// Linux ffmpeg makes it (see media_windows.cpp).
void encode_with_ffmpeg(const std::filesystem::path& file, const std::vector<std::string>& args);

/// One hash per decoded video frame of `video`, in order: two videos show the same
/// pictures exactly when their lists are equal. Always decoded by the Linux
/// ffmpeg, so the Windows tools are checked against it.
std::vector<std::string> frame_hashes(const std::filesystem::path& video);

/// ffprobe's codec_name of the file's first stream of `type` ("audio", "video").
std::string stream_codec(const std::filesystem::path& file, const std::string& type);

/// The value of one of the format's tags as ffprobe shows it; empty without it.
std::string format_tag(const std::filesystem::path& file, const std::string& tag);

/// The Linux ffmpeg's arguments that make the video of `params` in `file`.
std::vector<std::string> video_arguments(const std::filesystem::path& file, const VideoParams& params);

/// The Linux ffmpeg's arguments that print the framemd5 report of `video`.
std::vector<std::string> frame_report_arguments(const std::filesystem::path& video);

/// The hashes of a framemd5 report, one per frame.
std::vector<std::string> hashes_of_frame_report(std::string_view report);

/// Runs a program and returns its standard output; fails the test on a non-zero exit.
std::string run_tool(const std::string& program, const std::vector<std::string>& args);

#ifdef _WIN32
/// The body of test_media_service's answer to GET `path` with `query` (see
/// media_windows.cpp); a failed test and nothing when there is none.
std::optional<std::string> media_service_get(const std::string& path,
                                             const std::vector<std::pair<std::string, std::string>>& query);
#endif

}  // namespace tarnwick::testing
