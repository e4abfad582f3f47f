// The one-pass grab against separate grabs, picture for picture, on real
// encodes with B-frames, with key frames further apart than the slider
// reaches, with a video that starts late, and through the window's sweep
// across the seam between two files.
#include "gui/core/frame_pass.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gui/core/frame_grab.h"
#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "pictures.h"
#include "support/encoders.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

struct Encode {
  const char* name;
  std::string encoder;  ///< as encoders.h names it
  int rate;
  int keyframe_interval;  ///< frames
  double first_seek;  ///< the slider's lowest step
  std::vector<std::string> muxer_words = {};
};

/// `seconds` of the moving test picture at 640x360, starting `picture_start` into it.
std::filesystem::path encode(const std::filesystem::path& file, const Encode& e, double seconds,
                             double picture_start = 0.0, const std::string& creation_time = "") {
  auto codec = tarnwick::testing::encoder_words(e.encoder);
  EXPECT_TRUE(codec) << e.encoder;
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.3f}", picture_start),
                                   "-f", "lavfi", "-i", fmt::format("testsrc2=size=640x360:rate={}", e.rate),
                                   "-t", fmt::format("{:.3f}", seconds)};
  if (codec) args.insert(args.end(), codec->begin(), codec->end());
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", std::to_string(e.keyframe_interval)});
  args.insert(args.end(), e.muxer_words.begin(), e.muxer_words.end());
  if (!creation_time.empty()) args.insert(args.end(), {"-metadata", "creation_time=" + creation_time});
  tarnwick::testing::encode_with_ffmpeg(file, args);
  return file;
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
    const std::vector<std::filesystem::path> files = {dir / "other.mp4",
                                                      encode(dir / "game.mp4", e, kSeconds)};
    // The 25 steps in the order the window asks for them, the middle one first;
    // then two seeks a clamped slot repeats, and one past the last frame.
    std::vector<double> seeks;
    for (const std::int32_t step : offsets_around(0)) seeks.push_back(e.first_seek + 12.0 + step);
    seeks.insert(seeks.end(), {0.0, 0.0, kSeconds - 0.001});

    const auto pass = extract_frames(files, 1, seeks);
    ASSERT_TRUE(pass) << pass.error().display();
    ASSERT_EQ(pass->size(), seeks.size());
    for (std::size_t i = 0; i < seeks.size(); ++i) {
      SCOPED_TRACE(fmt::format("seek {:.3f}", seeks[i]));
      const auto separate = extract_frame(files, 1, seeks[i]);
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
  const std::vector<std::filesystem::path> files = {encode(dir / "game.mp4", e, 3.0)};
  const auto one = extract_frame(files, 0, 1.0);
  const auto two = extract_frame(files, 0, 2.0);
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

TEST(FrameGrabPass, ReadsTheStreamClockAsFfmpegRoundsIt) {
  const auto mp4 = parse_stream_clock("time_base=1/15360\nstart_time=0.000000\n");
  ASSERT_TRUE(mp4);
  // 5.033 s is 77306.88 ticks: the grab starts from tick 77307.
  EXPECT_EQ(first_kept_tick(*mp4, 5.033), 77307);
  EXPECT_EQ(first_kept_tick(*mp4, 1.0), 15360);
  const auto ts = parse_stream_clock("time_base=1/90000\r\nstart_time=1.400000\r\n");
  ASSERT_TRUE(ts);
  EXPECT_EQ(first_kept_tick(*ts, 2.0004), 306000) << "seeks are read to whole milliseconds";
  const auto primed = parse_stream_clock("time_base=1/48000\nstart_time=-0.021333\n");
  ASSERT_TRUE(primed);
  EXPECT_EQ(primed->start_us, -21333);
  EXPECT_EQ(first_kept_tick(*primed, 0.0), -1024);
  const auto half = parse_stream_clock("time_base=1/2000\nstart_time=-0.000250\n");
  ASSERT_TRUE(half);
  EXPECT_EQ(first_kept_tick(*half, 0.0), -1) << "half a tick rounds away from zero";
  EXPECT_EQ(parse_stream_clock("time_base=1/25\nstart_time=N/A\n")->start_us, 0);
  EXPECT_FALSE(parse_stream_clock("time_base=1/90000\nformat_name=mpegts\nstart_time=1.400000\n"));
  EXPECT_FALSE(parse_stream_clock("start_time=0.000000\n"));
  EXPECT_FALSE(parse_stream_clock("time_base=0/0\n"));
}

TEST(FrameGrabPass, WindowSweepAcrossAFileSeamMatchesSeparateGrabs) {
  TempDir dir;
  std::filesystem::create_directories(dir / "game");
  // Key frames 10 s apart, so no pass gets away with starting at a key frame.
  const Encode e{"", "x264-b", 25, 250, 0.0};
  encode(dir / "game" / "part1.mp4", e, 20.0, 0.0, "2024-04-07T17:10:03.000000Z");
  encode(dir / "game" / "part2.mp4", e, 20.0, 20.0, "2024-04-07T17:10:23.000000Z");
  GuiApp app;
  app.clips = {pitch("a", 1, 18000ms, 22000ms), pitch("b", 1, 30000ms, 33000ms), pitch("c", 2, 35000ms, 37000ms)};
  app.source = dir / "game";
  load_now(app);
  ASSERT_FALSE(app.source_error) << *app.source_error;
  ASSERT_EQ(app.input_files().size(), 2u);
  // The whole sweep fits the queue: the six grabs of the step and a few passes.
  EXPECT_TRUE(app.pending_jobs.empty());
  ASSERT_TRUE(run_frames_until(app, [&] { return app.in_flight.empty(); }));

  // The first clip's start runs from 6 s to 30 s: across the seam at 20 s.
  for (const std::int32_t step : offsets_around(0)) {
    const std::optional<double> t = app.preview_times(step)[0];
    ASSERT_TRUE(t);
    SCOPED_TRACE(fmt::format("step {} at {:.3f} s", step, *t));
    const auto place = map_time_to_file(app.file_durations(), *t);
    ASSERT_TRUE(place);
    const auto separate = extract_frame(app.input_files(), place->file_index, place->seek);
    ASSERT_TRUE(separate) << separate.error().display();
    const auto cached = app.frame_cache.get(app.preview_key(0, step));
    ASSERT_TRUE(cached && *cached);
    const Picture expected = decode(*separate);
    EXPECT_EQ(expected.width, 320);
    EXPECT_TRUE(decode(*cached) == expected);
  }
}

}  // namespace
}  // namespace tarnwick::gui
