// The one-pass grab against separate grabs, picture for picture, on real
// encodes with B-frames, with key frames further apart than the slider
// reaches, and with a video that starts late; and the clock it rounds in.
#include "tarnwick/media/frame_pass.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/encoders.h"
#include "support/media.h"
#include "support/pictures.h"
#include "support/probed_source.h"
#include "support/temp_dir.h"
#include "tarnwick/media/frame_grab.h"
#include "tarnwick/media/grab_output.h"

namespace tarnwick {
namespace {

using testing::decode;
using testing::Picture;
using testing::probed_source;
using testing::TempDir;

struct Encode {
  const char* name;
  std::string encoder;  ///< as encoders.h names it
  int rate;
  int keyframe_interval;  ///< frames
  double first_seek;  ///< the slider's lowest step
  std::vector<std::string> muxer_words = {};
};

/// `seconds` of the moving test picture at 640x360.
std::filesystem::path encode(const std::filesystem::path& file, const Encode& e, double seconds) {
  auto codec = testing::encoder_words(e.encoder);
  EXPECT_TRUE(codec) << e.encoder;
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                   "-i", fmt::format("testsrc2=size=640x360:rate={}", e.rate),
                                   "-t", fmt::format("{:.3f}", seconds)};
  if (codec) args.insert(args.end(), codec->begin(), codec->end());
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", std::to_string(e.keyframe_interval)});
  args.insert(args.end(), e.muxer_words.begin(), e.muxer_words.end());
  testing::encode_with_ffmpeg(file, args);
  return file;
}

/// The 25 seconds from -12 to +12 around a step, in the order the window's offsets_around asks for them.
std::vector<double> slider_steps(double first_seek) {
  std::vector<double> seeks = {first_seek + 12.0};
  for (int step = 1; step <= 12; ++step) {
    seeks.push_back(first_seek + 12.0 + step);
    seeks.push_back(first_seek + 12.0 - step);
  }
  return seeks;
}

TEST(FrameGrabPass, PicksTheFramesOfSeparateGrabs) {
  constexpr double kSeconds = 30.0;
  const Encode encodes[] = {
      // 2.48 + k lies on a frame at 25 fps: the grab keeps the frame at its seek.
      {"B-frames, a key frame every 2 s", "x264-b", 25, 50, 2.48},
      // No key frame after the first inside the whole stretch; seeks between frames.
      {"B-frames without pyramid, key frames 30 s apart", "x264-b-flat", 30, 900, 3.217},
      // Without an edit list the video starts two frames late, at 0.066667 s:
      // the seeks move by the file's start, rounded into the stream's ticks.
      {"B-frames, no edit list", "x264-b", 30, 60, 2.1, {"-use_editlist", "0"}},
  };
  for (const Encode& e : encodes) {
    SCOPED_TRACE(e.name);
    TempDir dir;
    const GrabSource source = probed_source(encode(dir / "game.mp4", e, kSeconds));
    // The 25 steps in the order the window asks for them, the middle one first;
    // then two seeks a clamped slot repeats, and one past the last frame.
    std::vector<double> seeks = slider_steps(e.first_seek);
    seeks.insert(seeks.end(), {0.0, 0.0, kSeconds - 0.001});

    const auto pass = extract_frames(source, seeks);
    ASSERT_TRUE(pass) << pass.error().display();
    ASSERT_EQ(pass->size(), seeks.size());
    for (std::size_t i = 0; i < seeks.size(); ++i) {
      SCOPED_TRACE(fmt::format("seek {:.3f}", seeks[i]));
      const auto separate = extract_frame(source, seeks[i]);
      ASSERT_TRUE(separate) << separate.error().display();
      const Picture expected = decode(*separate);
      EXPECT_EQ(expected.width, i + 1 < seeks.size() ? 320 : 0) << "the last seek lies past the last frame";
      EXPECT_TRUE(decode((*pass)[i]) == expected);
    }
    // The steps show different pictures, so a wrong pick cannot pass unseen.
    EXPECT_FALSE(decode((*pass)[0]) == decode((*pass)[1]));
  }
}

TEST(FrameGrabPass, SplitsAPngStreamByItsChunks) {
  TempDir dir;
  const Encode e{"", "x264", 10, 10, 0.0};
  const GrabSource source = probed_source(encode(dir / "game.mp4", e, 3.0));
  const auto one = extract_frame(source, 1.0);
  const auto two = extract_frame(source, 2.0);
  ASSERT_TRUE(one && two);
  const std::string stream = std::string((*one)->begin(), (*one)->end()) + std::string((*two)->begin(), (*two)->end());
  const auto split = split_png_stream(stream);
  ASSERT_TRUE(split) << split.error().display();
  ASSERT_EQ(split->size(), 2u);
  EXPECT_EQ(*(*split)[0], **one);
  EXPECT_EQ(*(*split)[1], **two);
  EXPECT_TRUE(split_png_stream("")->empty());
  EXPECT_FALSE(split_png_stream(stream.substr(0, stream.size() - 5)));
  EXPECT_FALSE(split_png_stream(stream.substr(1)));
}

/// The clock of a file whose ffprobe report says `time_base` and `start_time`,
/// read as the probe reads them.
Result<StreamClock> clock_of(std::string_view time_base, std::optional<std::string> start_time,
                             bool transport_stream = false) {
  auto start = read_start_time(start_time, "game.mp4");
  if (!start) return std::unexpected(start.error());
  return stream_clock(GrabSource{.path = "game.mp4", .start_time = *start, .time_base = parse_time_base(time_base),
                                 .transport_stream = transport_stream});
}

TEST(FrameGrabPass, ReadsTheStreamClockAsFfmpegRoundsIt) {
  const auto mp4 = clock_of("1/15360", "0.000000");
  ASSERT_TRUE(mp4);
  // 5.033 s is 77306.88 ticks: the grab starts from tick 77307.
  EXPECT_EQ(first_kept_tick(*mp4, 5.033), 77307);
  EXPECT_EQ(first_kept_tick(*mp4, 1.0), 15360);
  const auto ts = clock_of("1/90000", "1.400000");
  ASSERT_TRUE(ts);
  EXPECT_EQ(first_kept_tick(*ts, 2.0004), 306000) << "seeks are read to whole milliseconds";
  const auto primed = clock_of("1/48000", "-0.021333");
  ASSERT_TRUE(primed);
  EXPECT_EQ(primed->start_us, -21333);
  EXPECT_EQ(first_kept_tick(*primed, 0.0), -1024);
  const auto half = clock_of("1/2000", "-0.000250");
  ASSERT_TRUE(half);
  EXPECT_EQ(first_kept_tick(*half, 0.0), -1) << "half a tick rounds away from zero";
  EXPECT_EQ(clock_of("1/25", "N/A")->start_us, 0);
  EXPECT_EQ(clock_of("1/25", std::nullopt)->start_us, 0);
  // A transport stream is grabbed frame by frame, and without a time base there is nothing to round into.
  EXPECT_FALSE(clock_of("1/90000", "1.400000", true));
  EXPECT_FALSE(clock_of("", "0.000000"));
  EXPECT_FALSE(clock_of("0/0", "0.000000"));
}

TEST(FrameGrabPass, ReadsShowinfosFramesAndRefusesAnUnreadableOne) {
  const std::string log =
      "[Parsed_showinfo_1 @ 0x55d0] config in time_base: 1/15360, frame_rate: 25/1\r\n"
      "[Parsed_showinfo_1 @ 0x55d0] n:   0 pts:  46080 pts_time:3       duration:    614 pos: 1234 fmt:yuv420p\r\n"
      "[Parsed_showinfo_1 @ 0x55d0]   color_range:tv color_space:bt709\r\n"
      "frame=    1 fps=0.0 q=-0.0 size=N/A\n"
      "[Parsed_showinfo_1 @ 0x55d0] n:   1 pts:  -1024 pts_time:-0.0666667 duration: 614\n";
  const auto frames = parse_showinfo(log);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0].pts, 46080);
  EXPECT_EQ((*frames)[0].pts_time, 3.0);
  EXPECT_EQ((*frames)[1].pts, -1024);
  EXPECT_DOUBLE_EQ((*frames)[1].pts_time, -0.0666667);
  EXPECT_TRUE(parse_showinfo("no frames here\n")->empty());
  EXPECT_FALSE(parse_showinfo("[Parsed_showinfo_0 @ 0x1] n:   0 pts:NOPTS pts_time:NOPTS\n"));
}

}  // namespace
}  // namespace tarnwick
