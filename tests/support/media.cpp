#include "support/media.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>

#include "tarnwick/process.h"

namespace tarnwick::testing {

void make_video(const std::filesystem::path& file, const VideoParams& params) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  if (params.picture_start > 0.0) args.insert(args.end(), {"-ss", fmt::format("{:.3f}", params.picture_start)});
  args.insert(args.end(), {
      "-f", "lavfi", "-i", fmt::format("testsrc2=size={}:rate={}", params.size, params.rate),
      "-t", fmt::format("{:.3f}", params.seconds),
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
      "-g", std::to_string(params.keyframe_interval)});
  if (!params.creation_time.empty()) {
    args.insert(args.end(), {"-metadata", "creation_time=" + params.creation_time});
  }
  args.insert(args.end(), {"-y", file.string()});
  run_tool("ffmpeg", args);
}

std::vector<std::string> frame_hashes(const std::filesystem::path& video) {
  const std::string report =
      run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", video.string(), "-f", "framemd5", "-"});
  std::vector<std::string> hashes;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto comma = line.rfind(',');
    hashes.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
  }
  return hashes;
}

std::string run_tool(const std::string& program, const std::vector<std::string>& args) {
  auto result = run_captured(program, args);
  if (!result) {
    ADD_FAILURE() << result.error().display();
    return {};
  }
  EXPECT_TRUE(result->status.success()) << program << " failed: " << result->err;
  return result->out;
}

}  // namespace tarnwick::testing
