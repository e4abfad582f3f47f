#include "support/media.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>

#include "tarnwick/process.h"

namespace tarnwick::testing {

std::vector<std::string> video_arguments(const std::filesystem::path& file, const VideoParams& params) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  if (params.picture_start > 0.0) args.insert(args.end(), {"-ss", fmt::format("{:.3f}", params.picture_start)});
  args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("testsrc2=size={}:rate={}", params.size, params.rate)});
  if (params.audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
  args.insert(args.end(), {"-t", fmt::format("{:.3f}", params.seconds), "-c:v", params.encoder, "-pix_fmt", "yuv420p",
                           "-g", std::to_string(params.keyframe_interval)});
  if (params.encoder == "libx265") {
    args.insert(args.end(), {"-preset", "veryfast", "-tag:v", "hvc1", "-x265-params", "bframes=0:log-level=error"});
  } else {
    args.insert(args.end(), {"-preset", "ultrafast"});
  }
  if (params.audio) args.insert(args.end(), {"-c:a", "aac", "-ac", "2", "-b:a", "128k"});
  if (!params.creation_time.empty()) {
    args.insert(args.end(), {"-metadata", "creation_time=" + params.creation_time});
  }
  args.insert(args.end(), {"-y", file.string()});
  return args;
}

std::vector<std::string> frame_report_arguments(const std::filesystem::path& video) {
  return {"-hide_banner", "-loglevel", "error", "-i", video.string(), "-map", "0:v", "-f", "framemd5", "-"};
}

std::vector<std::string> hashes_of_frame_report(std::string_view report) {
  std::vector<std::string> hashes;
  std::istringstream lines{std::string(report)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
