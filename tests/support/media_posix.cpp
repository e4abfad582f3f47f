// Test recordings made and decoded by the ffmpeg on PATH.
#include "support/media.h"

namespace tarnwick::testing {

void make_video(const std::filesystem::path& file, const VideoParams& params) {
  run_tool("ffmpeg", video_arguments(file, params));
}

void encode_with_ffmpeg(const std::filesystem::path& file, const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"-y", file.string()});
  run_tool("ffmpeg", all);
}

std::vector<std::string> frame_hashes(const std::filesystem::path& video) {
  return hashes_of_frame_report(run_tool("ffmpeg", frame_report_arguments(video)));
}

}  // namespace tarnwick::testing
