/*
 * Builds the command lines for ffmpeg and ffprobe, runs tools, and turns their text output into
 * values a test can compare. The argument builders and the report parser start no process, so
 * frame_hashes on each platform can hand its report to the same parser however it reached ffmpeg.
 * The ffprobe queries go through run_tool, which records trouble as a test failure instead of
 * throwing, so callers carry on with whatever text came back, possibly none.
 */
#include "support/media.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>

#include "tarnwick/platform/process.h"

namespace tarnwick::testing {

std::vector<std::string> video_arguments(const std::filesystem::path& file, const VideoParams& params) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  // ffmpeg applies an option to the input that follows it, so this has to come before the first
  // -i. A start of 2.5 becomes "-ss 2.500" and skips that much of the picture only; the tone is a
  // second input and still begins at its own zero.
  if (params.picture_start > 0.0) args.insert(args.end(), {"-ss", fmt::format("{:.3f}", params.picture_start)});
  args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("testsrc2=size={}:rate={}", params.size, params.rate)});
  if (!params.audio_codec.empty()) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
  }
  // Both lavfi sources run without end. Standing after the inputs, -t limits the output; without
  // it ffmpeg would never finish.
  args.insert(args.end(), {"-t", fmt::format("{:.3f}", params.seconds), "-c:v", params.encoder, "-pix_fmt", "yuv420p",
                           "-g", std::to_string(params.keyframe_interval)});
  // x265 takes its B-frame and logging settings through its own parameter string. For x264 the
  // ultrafast preset already turns B-frames off.
  if (params.encoder == "libx265") {
    args.insert(args.end(), {"-preset", "veryfast", "-tag:v", "hvc1", "-x265-params", "bframes=0:log-level=error"});
  } else {
    args.insert(args.end(), {"-preset", "ultrafast"});
  }
  if (!params.audio_codec.empty()) args.insert(args.end(), {"-c:a", params.audio_codec, "-ac", "2"});
  if (params.audio_codec == "aac") args.insert(args.end(), {"-b:a", "128k"});
  if (!params.creation_time.empty()) {
    args.insert(args.end(), {"-metadata", "creation_time=" + params.creation_time});
  }
  if (!params.creation_date.empty()) {
    // The muxer keeps tags of its own choosing unless asked to keep every one.
    args.insert(args.end(), {"-metadata", "com.apple.quicktime.creationdate=" + params.creation_date,
                             "-movflags", "use_metadata_tags"});
  }
  if (!params.timecode.empty()) args.insert(args.end(), {"-timecode", params.timecode, "-write_tmcd", "1"});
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
    // The hash is the last field and may be padded: "0, 3, 3, 1, 28800, ab12" gives "ab12".
    // Without a comma, npos + 1 wraps to 0 and the search starts at the beginning of the line.
    const auto comma = line.rfind(',');
    hashes.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
  }
  return hashes;
}

namespace {

// One line of ffprobe's output; a Windows build ends it with CR LF.
std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string stream_codec(const std::filesystem::path& file, const std::string& type) {
  // Any type other than "audio" is looked up as the first video stream.
  const std::string selector = type == "audio" ? "a:0" : "v:0";
  const std::string line = without_line_end(run_tool("ffprobe", {"-v", "error", "-select_streams", selector,
                                                                 "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                                                 file.string()}));
  // AC-3 in mp4 carries side data, which the CSV writer adds as empty fields.
  return line.substr(0, line.find(','));
}

std::string format_tag(const std::filesystem::path& file, const std::string& tag) {
  return without_line_end(
      run_tool("ffprobe", {"-v", "error", "-show_entries", "format_tags=" + tag, "-of", "csv=p=0", file.string()}));
}

std::string run_tool(const std::string& program, const std::vector<std::string>& args) {
  auto result = run_captured(program, args);
  if (!result) {
    ADD_FAILURE() << result.error().display();
    return {};
  }
  // A non-zero exit is recorded but does not stop here, so the caller still gets what the program
  // printed before it failed.
  EXPECT_TRUE(result->status.success()) << program << " failed: " << result->err;
  return result->out;
}

}  // namespace tarnwick::testing
