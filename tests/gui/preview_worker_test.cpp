// The preview workers against real ffmpeg: every job answered, failures and a
// window that is gone included, and the window's sweep across the seam
// between two files, whose passes show what separate grabs show.
#include "gui/core/preview_worker.h"

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/encoders.h"
#include "support/media.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "tarnwick/media/frame_grab.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::decode;
using tarnwick::testing::Picture;
using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

class PreviewWorker : public ::testing::Test {
 protected:
  void SetUp() override { make_recording(video_, 2.0); }

  TempDir dir_;
  std::filesystem::path video_ = dir_ / "game.mp4";
};

PreviewJob job(const std::filesystem::path& file, std::size_t slot, double seek) {
  return PreviewJob{GrabSource{.path = file}, 0, {PreviewFrame{FrameKey{slot, 7, -2}, seek}}};
}

TEST_F(PreviewWorker, WorkerAnswersEveryJobAndOutlivesFailures) {
  auto [job_sender, job_receiver] = make_channel<PreviewJob>(std::size_t{8});
  auto [result_sender, result_receiver] = make_channel<PreviewResult>(std::nullopt);
  tarnwick::testing::write_file(dir_ / "notes.mp4", "not a video");
  ASSERT_EQ(job_sender.try_send(job(dir_ / "missing.mp4", 0, 0.0)), TrySend::Sent);
  ASSERT_EQ(job_sender.try_send(job(dir_ / "notes.mp4", 1, 0.0)), TrySend::Sent);
  ASSERT_EQ(job_sender.try_send(job(video_, 2, 0.5)), TrySend::Sent);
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

TEST_F(PreviewWorker, WorkerKeepsGoingWhenTheWindowIsGone) {
  auto [job_sender, job_receiver] = make_channel<PreviewJob>(std::size_t{8});
  auto [result_sender, result_receiver] = make_channel<PreviewResult>(std::nullopt);
  release(result_receiver);
  ASSERT_EQ(job_sender.try_send(job(video_, 0, 0.0)), TrySend::Sent);
  ASSERT_EQ(job_sender.try_send(job(video_, 1, 1.0)), TrySend::Sent);
  std::thread worker(run_preview_worker, job_receiver, std::move(result_sender));
  release(job_sender);
  worker.join();
  // Both jobs were taken although neither answer could be delivered.
  const auto left = job_receiver.try_recv();
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error(), RecvError::Closed);
}

/// `seconds` of the moving test picture at 640x360 and 25 fps, a key frame
/// every 10 s, starting `picture_start` into it.
void encode(const std::filesystem::path& file, double seconds, double picture_start,
            const std::string& creation_time) {
  auto codec = tarnwick::testing::encoder_words("x264-b");
  ASSERT_TRUE(codec);
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.3f}", picture_start),
                                   "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                                   "-t", fmt::format("{:.3f}", seconds)};
  args.insert(args.end(), codec->begin(), codec->end());
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", "250", "-metadata", "creation_time=" + creation_time});
  tarnwick::testing::encode_with_ffmpeg(file, args);
}

TEST(FrameGrabPass, WindowSweepAcrossAFileSeamMatchesSeparateGrabs) {
  TempDir dir;
  std::filesystem::create_directories(dir / "game");
  // Key frames 10 s apart, so no pass gets away with starting at a key frame.
  encode(dir / "game" / "part1.mp4", 20.0, 0.0, "2024-04-07T17:10:03.000000Z");
  encode(dir / "game" / "part2.mp4", 20.0, 20.0, "2024-04-07T17:10:23.000000Z");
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
    const auto separate =
        extract_frame(grab_source(app.recording->files, app.recording->info, place->file_index), place->seek);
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
