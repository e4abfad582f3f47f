// The preview frame grab, run against real ffmpeg on generated media.
#include "tarnwick/media/frame_grab.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "support/encoders.h"
#include "support/env.h"
#include "support/media.h"
#include "support/pictures.h"
#include "support/probed_source.h"
#include "support/temp_dir.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

using testing::decode;
using testing::Picture;
using testing::probed_source;
using testing::ScopedEnv;
using testing::TempDir;

class FrameGrab : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_video(video_, {.seconds = 2.0}); }

  TempDir dir_;
  std::filesystem::path video_ = dir_ / "game.mp4";
};

TEST(SeekText, ThreeRoundedDecimals) {
  EXPECT_EQ(format_seconds(0.0), "0.000");
  EXPECT_EQ(format_seconds(5.0), "5.000");
  EXPECT_EQ(format_seconds(12.3456), "12.346");
  EXPECT_EQ(format_seconds(83.4567), "83.457");
  EXPECT_EQ(format_seconds(3600.25), "3600.250");
}

TEST_F(FrameGrab, GrabsA320PixelWidePng) {
  const auto frame = extract_frame(probed_source(video_), 1.25);
  ASSERT_TRUE(frame) << frame.error().display();
  ASSERT_TRUE(*frame);
  EXPECT_EQ(decode(*frame).width, 320);
}

TEST_F(FrameGrab, AFailedRunNamesTheFrameAndTheFile) {
  // Both ways to grab: a file with an index, and a transport stream's early seek.
  for (const bool transport_stream : {false, true}) {
    SCOPED_TRACE(transport_stream ? "transport stream" : "indexed");
    const GrabSource missing{.path = dir_ / "missing.mp4", .transport_stream = transport_stream};
    const auto frame = extract_frame(missing, 12.3);
    ASSERT_FALSE(frame);
    EXPECT_TRUE(frame.error().display().starts_with(
        fmt::format("frame at 12.300s of {}: ffmpeg failed", path_text(missing.path))))
        << frame.error().display();
  }
}

TEST_F(FrameGrab, MissingFfmpegIsTheSystemsError) {
  TempDir empty_tools;
  const auto frame = [&] {
    ScopedEnv tools("FFMPEG_PATH", empty_tools.path().string());
    return extract_frame(GrabSource{.path = video_}, 0.0);
  }();
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().kind(), ErrorKind::Os);
  EXPECT_EQ(frame.error().os_code(), ENOENT);
}

/// The frame shown at `seek`, found by decoding from the file's start and
/// seeking on the output side: exact in any container, if slow.
FrameBytes decoded_from_start(const std::filesystem::path& file, double seek) {
  const auto output = run_captured(find_ffmpeg(), {"-hide_banner", "-nostats", "-loglevel", "error", "-i",
                                                   path_text(file), "-ss", format_seconds(seek), "-vf",
                                                   "scale=320:-2", "-frames:v", "1", "-f", "image2pipe",
                                                   "-vcodec", "png", "-"});
  EXPECT_TRUE(output && output->status.success()) << path_text(file) << " at " << seek;
  if (!output) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(output->out.begin(), output->out.end());
}

// A transport stream has no index: ffmpeg's seek in one lands somewhere near
// the time and decoding begins at the next key frame, which may lie after it.
TEST(FrameGrabSeek, ShowsTheFrameAtTheSeekInMp4AndTransportStreams) {
  constexpr double kSeconds = 30.0;
  struct Case {
    const char* name;
    const char* container;
    int keyframe_interval;  ///< frames at 25 fps
  };
  const Case cases[] = {
      {"mp4, a key frame every 5 s", "mp4", 125},
      {"transport stream, a key frame every 2 s", "ts", 50},
      // Further apart than the grab first decodes before the seek.
      {"transport stream, a key frame every 5 s", "ts", 125},
  };
  // Mid-way between key frames (14.1 s showed the frame of 16.0 s), just
  // before one, on one, near the start, and past the last frame (29.96 s).
  const double seeks[] = {14.1, 3.9, 10.0, 1.3, 27.3, 29.99};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto codec = testing::encoder_words("x264-b");
    ASSERT_TRUE(codec);
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x180:rate=25", "-t", fmt::format("{:.3f}", kSeconds)};
    args.insert(args.end(), codec->begin(), codec->end());
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", std::to_string(c.keyframe_interval)});
    const std::filesystem::path file = dir / fmt::format("game-{}.{}", c.keyframe_interval, c.container);
    testing::encode_with_ffmpeg(file, args);
    const GrabSource source = probed_source(file);
    EXPECT_EQ(source.transport_stream, std::string_view(c.container) == "ts");
    for (const double seek : seeks) {
      SCOPED_TRACE(fmt::format("seek {}", seek));
      const auto grabbed = extract_frame(source, seek);
      ASSERT_TRUE(grabbed) << grabbed.error().display();
      const Picture expected = decode(decoded_from_start(file, seek));
      EXPECT_EQ(expected.pixels.empty(), seek > kSeconds - 0.04);
      EXPECT_TRUE(decode(*grabbed) == expected);
    }
  }
}

}  // namespace
}  // namespace tarnwick
