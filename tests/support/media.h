// Test recordings generated with the real ffmpeg at test time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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
  bool audio = false;  ///< a 48 kHz stereo AAC track beside the video, as cameras record
};

/// Writes an mp4 of testsrc2 (a picture that changes every frame) to `file`.
/// On Windows the Linux ffmpeg makes it (see media_windows.cpp).
void make_video(const std::filesystem::path& file, const VideoParams& params = {});

/// One hash per decoded video frame of `video`, in order: two videos show the same
/// pictures exactly when their lists are equal. Always decoded by the Linux
/// ffmpeg, so the Windows tools are checked against it.
std::vector<std::string> frame_hashes(const std::filesystem::path& video);

/// The Linux ffmpeg's arguments that make the video of `params` in `file`.
std::vector<std::string> video_arguments(const std::filesystem::path& file, const VideoParams& params);

/// The Linux ffmpeg's arguments that print the framemd5 report of `video`.
std::vector<std::string> frame_report_arguments(const std::filesystem::path& video);

/// The hashes of a framemd5 report, one per frame.
std::vector<std::string> hashes_of_frame_report(std::string_view report);

/// Runs a program and returns its standard output; fails the test on a non-zero exit.
std::string run_tool(const std::string& program, const std::vector<std::string>& args);

}  // namespace tarnwick::testing
