// Test recordings generated with the real ffmpeg at test time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct VideoParams {
  double seconds = 2.0;
  double picture_start = 0.0;  ///< where in the test picture's own clock the video begins, so files differ
  std::string creation_time = "2024-04-07T17:10:03.000000Z";  ///< empty: no creation time
  int rate = 10;
  std::string size = "160x120";
  int keyframe_interval = 1;  ///< 1: every frame is a keyframe, so cuts land exactly
  std::string audio_codec{};  ///< empty: no audio; else a tone in this codec ("aac", "pcm_s16le")
  /// com.apple.quicktime.creationdate as phones write it ("2024-06-14T19:05:00-0400"); empty: none.
  std::string creation_date{};
};

/// Writes H.264 video of testsrc2 (a picture that changes every frame) to
/// `file`, an mp4 or a mov as its extension says.
void make_video(const std::filesystem::path& file, const VideoParams& params = {});

/// One hash per decoded frame of `video`, in order: two videos show the same
/// pictures exactly when their lists are equal.
std::vector<std::string> frame_hashes(const std::filesystem::path& video);

/// frame_hashes of the video stream alone, for files whose audio differs.
std::vector<std::string> video_frame_hashes(const std::filesystem::path& video);

/// ffprobe's codec_name of the file's first stream of `type` ("audio", "video").
std::string stream_codec(const std::filesystem::path& file, const std::string& type);

/// The value of one of the format's tags as ffprobe shows it; empty without it.
std::string format_tag(const std::filesystem::path& file, const std::string& tag);

/// Runs a program and returns its standard output; fails the test on a non-zero exit.
std::string run_tool(const std::string& program, const std::vector<std::string>& args);

}  // namespace tarnwick::testing
