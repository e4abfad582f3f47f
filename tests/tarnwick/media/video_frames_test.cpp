// Frame types told from presentation times in decoding order, checked against
// the picture types ffprobe decodes (pict_type) on streams encoded as cameras
// encode: H.264 with B-frames, with and without b-pyramid, and HEVC, each in
// an mp4 and in a transport stream.
#include "tarnwick/media/video_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// ffprobe's pict_type per presentation time, in milliseconds.
std::map<long long, char> decoded_types(const fs::path& file) {
  const std::string report =
      testing::run_tool(path_text(find_ffprobe()), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                    "frame=pts_time,pict_type", "-of", "csv=p=0", path_text(file)});
  std::map<long long, char> types;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos || comma + 1 >= line.size()) continue;
    types[std::llround(std::stod(line.substr(0, comma)) * 1000.0)] = line[comma + 1];
  }
  return types;
}

TEST(FrameTypes, AgreeWithTheDecodersPictureTypes) {
  struct Case {
    const char* name;
    std::vector<std::string> codec;
    const char* extension;
  };
  const std::vector<Case> cases = {
      {"x264 b-pyramid", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3"}, "mp4"},
      {"x264 b-pyramid", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3"}, "ts"},
      {"x264 flat", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-b-pyramid", "none"}, "mp4"},
      {"x265", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"}, "mp4"},
      {"x265", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"}, "ts"},
      {"x264 no B-frames", {"-c:v", "libx264", "-preset", "ultrafast"}, "mp4"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const fs::path file = dir / fmt::format("{}.{}", c.codec[1] + c.codec.back(), c.extension);
    // Noise that changes every frame makes the encoder choose its types as on a real game.
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=160x90:rate=30,noise=alls=20:allf=t", "-t", "3", "-g", "30"};
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    testing::encode_with_ffmpeg(file, args);

    auto frames = read_video_frames(file);
    ASSERT_TRUE(frames) << frames.error().display();
    const std::vector<FrameType> types = frame_types(*frames);
    ASSERT_EQ(types.size(), frames->size());
    // A transport stream's frames are timed from its start, ffprobe's from the stream's.
    const double shift = std::ranges::min(*frames, {}, &VideoFrame::time).time;
    std::map<long long, char> decoded = decoded_types(file);
    const long long first_decoded = decoded.empty() ? 0 : decoded.begin()->first;
    std::size_t compared = 0, reordered = 0;
    for (std::size_t i = 0; i < frames->size(); ++i) {
      const long long at = std::llround(((*frames)[i].time - shift) * 1000.0) + first_decoded;
      // Times in milliseconds may round apart by one.
      auto found = decoded.lower_bound(at - 2);
      ASSERT_TRUE(found != decoded.end() && found->first <= at + 2)
          << c.name << " " << c.extension << ": no decoded frame at " << at << " ms";
      const char expected = found->second == 'B' ? 'B' : (*frames)[i].key ? 'I' : 'P';
      const char got = types[i] == FrameType::Reordered ? 'B' : types[i] == FrameType::Key ? 'I' : 'P';
      EXPECT_EQ(got, expected) << c.name << " " << c.extension << ": frame " << i << " at " << at << " ms";
      if (types[i] == FrameType::Key) {
        EXPECT_EQ(found->second, 'I') << c.name << ": frame " << i;
      }
      ++compared;
      reordered += got == 'B';
    }
    EXPECT_EQ(compared, decoded.size()) << c.name;
    if (c.codec.back() == "ultrafast" && c.codec[1] == "libx264") {
      EXPECT_EQ(reordered, 0u) << c.name;
    } else {
      EXPECT_GT(reordered, frames->size() / 3) << c.name << " " << c.extension;
    }
  }
}

TEST(FrameTypes, AKeyFrameStartsAfreshWhereTimesBeginAgain) {
  // Two files laid end to end without their shift, and the open group of an
  // HEVC stream: pictures decoded after a key frame but shown before it.
  const std::vector<VideoFrame> frames = {
      {0.0, 900, true}, {0.12, 300, false}, {0.04, 80, false}, {0.08, 80, false},
      {0.0, 900, true}, {0.08, 300, false}, {0.04, 80, false},
      {1.0, 900, true}, {0.96, 80, false}, {1.08, 300, false},
  };
  const std::vector<FrameType> expected = {
      FrameType::Key, FrameType::Anchor, FrameType::Reordered, FrameType::Reordered,
      FrameType::Key, FrameType::Anchor, FrameType::Reordered,
      FrameType::Key, FrameType::Reordered, FrameType::Anchor,
  };
  EXPECT_EQ(frame_types(frames), expected);
}

}  // namespace
}  // namespace tarnwick
