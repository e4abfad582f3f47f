// The preview frame grab and the worker loop, run against real ffmpeg on generated media.
#include "gui/core/frame_grab.h"

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "pictures.h"
#include "support/env.h"
#include "support/encoders.h"
#include "support/temp_dir.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::ScopedEnv;
using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

class FrameGrab : public ::testing::Test {
 protected:
  void SetUp() override { make_recording(video_, 2.0); }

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
  const auto frame = extract_frame({dir_ / "other.mp4", video_}, 1, 1.25);
  ASSERT_TRUE(frame) << frame.error().display();
  ASSERT_TRUE(*frame);
  EXPECT_EQ(png_width(**frame), 320u);
}

TEST_F(FrameGrab, RefusesBadRequestsAndReportsFailedRuns) {
  EXPECT_EQ(extract_frame({}, 0, 0.0).error().display(), "no input");
  EXPECT_EQ(extract_frame({video_}, 1, 0.0).error().display(), "segment out of range");
  EXPECT_EQ(extract_frame({dir_ / "missing.mp4"}, 0, 0.0).error().display(),
            "ffmpeg frame extraction failed");
}

TEST_F(FrameGrab, MissingFfmpegIsTheSystemsError) {
  TempDir empty_tools;
  const auto frame = [&] {
    ScopedEnv tools("FFMPEG_PATH", empty_tools.path().string());
    return extract_frame({video_}, 0, 0.0);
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
    auto codec = tarnwick::testing::encoder_words("x264-b");
    ASSERT_TRUE(codec);
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x180:rate=25", "-t", fmt::format("{:.3f}", kSeconds)};
    args.insert(args.end(), codec->begin(), codec->end());
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", std::to_string(c.keyframe_interval)});
    const std::filesystem::path file = dir / fmt::format("game-{}.{}", c.keyframe_interval, c.container);
    tarnwick::testing::encode_with_ffmpeg(file, args);
    for (const double seek : seeks) {
      SCOPED_TRACE(fmt::format("seek {}", seek));
      const auto grabbed = extract_frame({file}, 0, seek);
      ASSERT_TRUE(grabbed) << grabbed.error().display();
      const Picture expected = decode(decoded_from_start(file, seek));
      EXPECT_EQ(expected.pixels.empty(), seek > kSeconds - 0.04);
      EXPECT_TRUE(decode(*grabbed) == expected);
    }
  }
}

PreviewJob job(std::vector<std::filesystem::path> files, std::size_t slot, std::size_t file_index,
               double seek) {
  return PreviewJob{std::move(files), file_index, {PreviewFrame{FrameKey{slot, 7, -2}, seek}}};
}

TEST_F(FrameGrab, WorkerAnswersEveryJobAndOutlivesFailures) {
  auto [job_sender, job_receiver] = make_channel<PreviewJob>(std::size_t{8});
  auto [result_sender, result_receiver] = make_channel<PreviewResult>(std::nullopt);
  ASSERT_EQ(job_sender.try_send(job({dir_ / "missing.mp4"}, 0, 0, 0.0)), TrySend::Sent);
  ASSERT_EQ(job_sender.try_send(job({video_}, 1, 3, 0.0)), TrySend::Sent);
  ASSERT_EQ(job_sender.try_send(job({video_}, 2, 0, 0.5)), TrySend::Sent);
  // Queued jobs are still answered after the last sender is gone; then the worker ends.
  release(job_sender);
  std::thread worker(run_preview_worker, std::move(job_receiver), std::move(result_sender));
  worker.join();

  std::vector<PreviewResult> results;
  while (auto result = result_receiver.try_recv()) results.push_back(std::move(*result));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].key, (FrameKey{0, 7, -2}));
  EXPECT_FALSE(results[0].png);
  EXPECT_EQ(results[1].key, (FrameKey{1, 7, -2}));
  EXPECT_FALSE(results[1].png);
  EXPECT_EQ(results[2].key, (FrameKey{2, 7, -2}));
  ASSERT_TRUE(results[2].png);
  EXPECT_EQ(png_width(*results[2].png), 320u);
}

TEST_F(FrameGrab, WorkerKeepsGoingWhenTheWindowIsGone) {
  auto [job_sender, job_receiver] = make_channel<PreviewJob>(std::size_t{8});
  auto [result_sender, result_receiver] = make_channel<PreviewResult>(std::nullopt);
  release(result_receiver);
  ASSERT_EQ(job_sender.try_send(job({video_}, 0, 0, 0.0)), TrySend::Sent);
  ASSERT_EQ(job_sender.try_send(job({video_}, 1, 0, 1.0)), TrySend::Sent);
  std::thread worker(run_preview_worker, job_receiver, std::move(result_sender));
  release(job_sender);
  worker.join();
  // Both jobs were taken although neither answer could be delivered.
  const auto left = job_receiver.try_recv();
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error(), RecvError::Closed);
}

}  // namespace
}  // namespace tarnwick::gui
