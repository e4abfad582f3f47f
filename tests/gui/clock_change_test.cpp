// Choosing another camera clock in the window: the recording start moves
// without a new probe, the previews start over, and the next clip job cuts on
// the new start. Real ffmpeg on a generated recording.
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "support/media.h"
#include "gui_fixture.h"
#include "support/env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

CameraClock clock_named(std::string_view name) {
  auto clock = CameraClock::parse(name);
  EXPECT_TRUE(clock) << name;
  return clock ? *clock : CameraClock();
}

// The recording's creation time, 17:10:03, read on a Pacific clock in daylight time.
const UtcInstant kPacificStart = kRecordingStart + 3h;

class ClockChange : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording(dir_ / "game.mp4", 4.0);
    app_.source = dir_ / "game.mp4";
    load_now(app_);
    ASSERT_EQ(app_.recording_start(), kRecordingStart);
    // Pitches written against true time for a camera that kept Pacific time.
    app_.clips = {pitch("p-1", 1, 3h + 500ms, 3h + 1500ms), pitch("p-2", 2, 3h + 2000ms, 3h + 3000ms)};
    app_.loaded_game_pk = 745;
  }

  bool cached(std::size_t slot, std::uint64_t generation) { return app_.frame_cache.contains({slot, generation, 0}); }

  // Moves the recording away once nothing reads it: Windows refuses to rename
  // a file the motion read or a preview's ffmpeg still holds open.
  void move_the_recording_away() {
    wait_for_answer(app_, &GuiApp::poll_motion_read, &GuiApp::reading_motion);
    ASSERT_TRUE(run_frames_until(app_, [&] { return app_.in_flight.empty() && app_.pending_jobs.empty(); }));
    std::filesystem::rename(dir_ / "game.mp4", dir_ / "moved.mp4");
  }

  TempDir dir_;
  GuiApp app_;
};

TEST_F(ClockChange, MovesTheStartAndThePreviewsAndStartsThemOver) {
  // On the default clock every pitch lies hours past the recording's end: the
  // previews show only its last frame.
  EXPECT_EQ(app_.preview_times(0)[0], app_.recording->info.total_duration);
  EXPECT_EQ(app_.preview_times(0)[1], app_.recording->info.total_duration - 0.001);
  app_.request_previews(0);
  const std::uint64_t eastern = app_.preview_generation;
  ASSERT_TRUE(run_frames_until(app_, [&] { return cached(1, eastern); }));

  // With the file gone a new probe would fail: the change must work from what was read.
  move_the_recording_away();
  app_.set_camera_clock(clock_named("pacific"));
  EXPECT_EQ(app_.recording_start(), kPacificStart);
  EXPECT_FALSE(app_.source_error);
  EXPECT_EQ(app_.preview_generation, eastern + 1);
  EXPECT_EQ(app_.frame_cache.size(), 0u);
  EXPECT_EQ(app_.preview_times(0)[0], 0.5);
  EXPECT_EQ(app_.preview_times(0)[1], 1.5);
  EXPECT_TRUE(app_.in_flight.contains({0, eastern + 1, 0})) << "previews are asked for at once";
  EXPECT_FALSE(cached(1, eastern));

  // Choosing the clock in effect changes nothing.
  app_.set_camera_clock(clock_named("pacific"));
  EXPECT_EQ(app_.preview_generation, eastern + 1);

  // A fixed offset is a clock like the others: UTC-07:00 is Pacific daylight time.
  app_.set_camera_clock(clock_named("-07:00"));
  EXPECT_EQ(app_.recording_start(), kPacificStart);
  EXPECT_EQ(app_.fixed_offset_text, "-07:00");
  EXPECT_EQ(app_.preview_generation, eastern + 2);

  app_.set_camera_clock(clock_named("utc"));
  EXPECT_EQ(app_.recording_start(), kRecordingStart - 4h);
}

TEST_F(ClockChange, AClockChosenBeforeTheSourceIsUsedToReadIt) {
  GuiApp app;
  app.set_camera_clock(clock_named("hawaii"));
  EXPECT_FALSE(app.recording_start());
  app.source = app_.source;
  load_now(app);
  EXPECT_EQ(app.recording_start(), kRecordingStart + 6h);
  ASSERT_TRUE(app.recording);
}

TEST_F(ClockChange, AClockChosenWhileTheSourceLoadsIsTheOneItIsReadOn) {
  // The load answers whenever it likes, but is taken only by a frame: the
  // clock always comes first here.
  GuiApp app;
  app.source = app_.source;
  app.load_source();
  EXPECT_TRUE(app.loading_source());
  EXPECT_FALSE(app.recording);
  app.set_camera_clock(clock_named("pacific"));
  finish_loading(app);
  EXPECT_FALSE(app.source_error) << *app.source_error;
  EXPECT_EQ(app.recording_start(), kPacificStart);
}

TEST_F(ClockChange, TheNextClipJobCutsOnTheNewStart) {
  app_.set_camera_clock(clock_named("pacific"));
  const std::filesystem::path output = dir_ / "clips";
  app_.output_dir = output;
  app_.start_clipping();
  ASSERT_TRUE(run_frames_until(app_, [&] { return !app_.clipping; }));
  EXPECT_FALSE(app_.clip_error);

  // On the old start both pitches would have been skipped as out of range.
  const std::filesystem::path first = clip_output_path(output, app_.clips[0], 0);
  const std::filesystem::path second = clip_output_path(output, app_.clips[1], 1);
  ASSERT_TRUE(std::filesystem::is_regular_file(first));
  ASSERT_TRUE(std::filesystem::is_regular_file(second));
  const std::vector<std::string> source = tarnwick::testing::frame_hashes(dir_ / "game.mp4");
  ASSERT_EQ(source.size(), 40u);
  EXPECT_EQ(tarnwick::testing::frame_hashes(first), std::vector<std::string>(source.begin() + 5, source.begin() + 15));
  EXPECT_EQ(tarnwick::testing::frame_hashes(second),
            std::vector<std::string>(source.begin() + 20, source.begin() + 30));
}

TEST(ClockChangeOutOfRange, ShowsAsTheSourcesErrorUntilAClockFits) {
  // No mp4 can carry a creation time this late, so a stand-in ffprobe reports it.
  TempDir dir;
  tarnwick::testing::write_stand_in(dir / "ffprobe", {R"(out:{"format": {"duration": "4.0", "tags": )"
                                                      R"({"creation_time": "2262-04-11T23:00:00Z"}}})"});
  tarnwick::testing::write_file(dir / "late.mp4", "");
  tarnwick::testing::ScopedEnv tools("FFMPEG_PATH", path_text(dir.path()));
  GuiApp app;
  app.source = dir / "late.mp4";
  load_now(app);
  ASSERT_TRUE(app.source_error);
  EXPECT_FALSE(app.recording);

  // The failed load may have been the clock's fault, so a new clock reads the source again.
  app.set_camera_clock(clock_named("utc"));
  finish_loading(app);
  EXPECT_FALSE(app.source_error) << *app.source_error;
  EXPECT_EQ(app.recording_start(), sys_days{2262y / April / 11} + 23h);

  app.set_camera_clock(clock_named("pacific"));
  ASSERT_TRUE(app.source_error);
  EXPECT_EQ(*app.source_error, "start of " + path_text(dir / "late.mp4") +
                                   ": 2262-04-11 23:00:00 on the pacific camera clock (UTC-07:00) is outside "
                                   "the supported range of instants (years 1678 to 2261)");
  EXPECT_FALSE(app.recording_start());

  app.set_camera_clock(clock_named("+09:00"));
  EXPECT_FALSE(app.source_error);
  EXPECT_EQ(app.recording_start(), sys_days{2262y / April / 11} + 14h);
}

TEST(ClockChangeAuto, APhonesFolderIsReadOnItsOwnDateAndItsPcmClipsGetAac) {
  // A phone's .MOV: creation_time holds the true instant, the creation date
  // the same on the phone's clock; its PCM audio cannot go into mp4 as it is.
  TempDir dir;
  std::filesystem::create_directories(dir / "DCIM");
  tarnwick::testing::make_video(dir / "DCIM" / "IMG_0001.MOV",
                                {.seconds = 3.0, .creation_time = "2024-04-07T21:10:03Z", .audio_codec = "pcm_s16le",
                                 .creation_date = "2024-04-07T14:10:03-0700"});
  tarnwick::testing::ScopedEnv tools("FFMPEG_PATH", "");
  GuiApp app;
  app.source = dir / "DCIM";
  load_now(app);
  ASSERT_FALSE(app.source_error) << *app.source_error;
  EXPECT_EQ(app.input_files(), std::vector<std::filesystem::path>{dir / "DCIM" / "IMG_0001.MOV"});
  EXPECT_EQ(app.recording_start(), kRecordingStart + 4h);  // eastern, as by default

  app.set_camera_clock(clock_named("auto"));
  EXPECT_EQ(app.recording_start(), kRecordingStart);
  app.set_camera_clock(clock_named("eastern"));
  EXPECT_EQ(app.recording_start(), kRecordingStart + 4h);
  app.set_camera_clock(clock_named("auto"));

  app.clips = {pitch("p-1", 1, 500ms, 1500ms)};
  app.loaded_game_pk = 745;
  app.output_dir = dir / "clips";
  app.start_clipping();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  EXPECT_FALSE(app.clip_error);
  const std::filesystem::path clip = clip_output_path(dir / "clips", app.clips[0], 0);
  ASSERT_TRUE(std::filesystem::is_regular_file(clip));
  EXPECT_EQ(tarnwick::testing::stream_codec(clip, "audio"), "aac");
  const std::vector<std::string> source = tarnwick::testing::frame_hashes(dir / "DCIM" / "IMG_0001.MOV");
  ASSERT_EQ(source.size(), 30u);
  EXPECT_EQ(tarnwick::testing::frame_hashes(clip), std::vector<std::string>(source.begin() + 5, source.begin() + 15));
}

// "Recording start": a whole start moves the recording without a new probe,
// half-typed text changes nothing, and an empty field gives the files' own
// dates back.
TEST_F(ClockChange, ARecordingStartTypedInTheWindowMovesTheStart) {
  move_the_recording_away();
  app_.set_recording_start_text("2024-04-07 17:10");
  EXPECT_EQ(app_.recording_start(), kRecordingStart);
  EXPECT_FALSE(app_.given_start);
  app_.set_recording_start_text("2024-04-07 18:10:03");
  EXPECT_EQ(app_.recording_start(), kRecordingStart + 1h);
  ASSERT_TRUE(app_.given_start);
  EXPECT_FALSE(app_.source_error);
  // The clock reads the given start too.
  app_.set_camera_clock(clock_named("pacific"));
  EXPECT_EQ(app_.recording_start(), kPacificStart + 1h);
  app_.set_recording_start_text("2024-04-07T21:10:03Z");
  EXPECT_EQ(app_.recording_start(), kRecordingStart);
  app_.set_recording_start_text("");
  EXPECT_EQ(app_.recording_start(), kPacificStart);
  EXPECT_FALSE(app_.given_start);
}

TEST(SourceWarning, AStartFromTheModificationTimeShowsUnderTheSource) {
  TempDir dir;
  tarnwick::testing::make_video(dir / "capture.mp4", {.seconds = 2.0, .creation_time = ""});
  GuiApp app;
  app.source = dir / "capture.mp4";
  load_now(app);
  ASSERT_FALSE(app.source_error) << *app.source_error;
  ASSERT_TRUE(app.source_warning);
  EXPECT_TRUE(app.source_warning->starts_with("Recording start: from " + path_text(dir / "capture.mp4") +
                                              "'s modification time less its duration"))
      << *app.source_warning;
}

}  // namespace
}  // namespace tarnwick::gui
