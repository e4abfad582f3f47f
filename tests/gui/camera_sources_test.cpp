// Recordings made the way cameras make them, each probed, cut (within one file
// and across two) and previewed by the real tools, and the folders cameras
// write them in, loaded as the window loads a source. On Windows these are the
// bundled ffmpeg.exe and ffprobe.exe, whose clips must hold exactly the frames
// that the Linux ffmpeg decodes from the source.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "support/avchd_maker.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/media/frame_grab.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::frame_hashes;
using tarnwick::testing::TempDir;
using tarnwick::testing::VideoParams;
using namespace tarnwick::gui::testing;

struct CameraSource {
  const char* name;
  VideoParams first;  ///< the recording's first file; the second one takes up its picture where it ends
  const char* codecs;  ///< what ffprobe reports for a clip's streams
};

// One keyframe a second, so that a cut made at a whole second starts on one.
const CameraSource kCameraSources[] = {
    {"H.264 with AAC audio",
     {.seconds = 2.0, .rate = 30, .size = "384x216", .keyframe_interval = 30, .encoder = "libx264", .audio_codec = "aac"},
     "h264\naac\n"},
    {"HEVC with AAC audio",
     {.seconds = 2.0, .rate = 30, .size = "384x216", .keyframe_interval = 30, .encoder = "libx265", .audio_codec = "aac"},
     "hevc\naac\n"},
};

std::string stream_codecs(const fs::path& video) {
  std::string codecs = tarnwick::testing::run_tool(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path_text(video)});
  std::erase(codecs, '\r');  // a Windows console program's line ends
  return codecs;
}

/// Cuts with the same arguments the clip jobs use; the clip's path, or empty on failure.
fs::path cut(const TempDir& dir, const std::vector<fs::path>& sources, double offset, double duration,
             const std::string& name) {
  CutRequest request;
  request.sources = sources;
  request.offset = offset;
  request.duration = duration;
  request.list_path = dir / (name + ".txt");
  request.written_path = partial_path(dir / (name + ".mp4"));
  const auto outcome = cut_clip(request, nullptr, FfmpegOutput::Captured);
  if (!outcome) {
    ADD_FAILURE() << outcome.error().display();
    return {};
  }
  if (outcome->kind != CutOutcome::Kind::Whole) {
    ADD_FAILURE() << name << ": " << outcome->reason << "\n" << outcome->ffmpeg_err;
    return {};
  }
  return request.written_path;
}

std::vector<std::string> slice(const std::vector<std::string>& hashes, std::size_t first, std::size_t count) {
  if (first + count > hashes.size()) return {};
  return {hashes.begin() + static_cast<std::ptrdiff_t>(first),
          hashes.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

TEST(CameraSources, AreProbedCutFrameExactAndPreviewed) {
  for (const CameraSource& source : kCameraSources) {
    SCOPED_TRACE(source.name);
    TempDir dir;
    const std::vector<fs::path> files{dir / "MVI_0001.MP4", dir / "MVI_0002.MP4"};
    VideoParams second = source.first;
    second.picture_start = source.first.seconds;
    second.creation_time = "2024-04-07T17:10:05.000000Z";
    tarnwick::testing::make_video(files[0], source.first);
    tarnwick::testing::make_video(files[1], second);

    const auto info = probe_video(files);
    ASSERT_TRUE(info) << info.error().display();
    EXPECT_EQ(info->recording_start, kRecordingStart);
    ASSERT_EQ(info->file_durations.size(), 2u);
    // The audio track may run a few milliseconds past the video.
    EXPECT_NEAR(info->file_durations[0], 2.0, 0.05);
    EXPECT_NEAR(info->total_duration, 4.0, 0.1);

    std::vector<std::string> timeline = frame_hashes(files[0]);
    const std::vector<std::string> second_hashes = frame_hashes(files[1]);
    ASSERT_EQ(timeline.size(), 60u);
    ASSERT_EQ(second_hashes.size(), 60u);
    timeline.insert(timeline.end(), second_hashes.begin(), second_hashes.end());

    const fs::path single = cut(dir, {files[0]}, 1.0, 1.0, "single");
    ASSERT_FALSE(single.empty());
    EXPECT_EQ(frame_hashes(single), slice(timeline, 30, 30));
    EXPECT_EQ(stream_codecs(single), source.codecs);

    const fs::path spanning = cut(dir, files, 1.0, 2.0, "spanning");
    ASSERT_FALSE(spanning.empty());
    EXPECT_EQ(frame_hashes(spanning), slice(timeline, 30, 60));
    EXPECT_EQ(stream_codecs(spanning), source.codecs);

    for (std::size_t file = 0; file < files.size(); ++file) {
      const auto frame = extract_frame(grab_source(files, *info, file), 1.5);
      ASSERT_TRUE(frame) << frame.error().display();
      ASSERT_TRUE(*frame);
      EXPECT_EQ(png_width(**frame), 320u);  // scaled down from 384
    }
  }
}

TEST(CameraSources, CamcorderCardsAndGoProChaptersLoadAsTheCommandLineReadsThem) {
  TempDir dir;
  // A camcorder's card: two recordings of two seconds, dated 17:10:03 and
  // 17:10:05 by the camera's clock.
  const fs::path stream = dir / "card" / "PRIVATE" / "AVCHD" / "BDMV" / "STREAM";
  fs::create_directories(stream);
  const std::vector<fs::path> mts = {stream / "00000.MTS", stream / "00001.MTS"};
  tarnwick::testing::AvchdParams params{.seconds = 2.0, .rate = 10, .keyframe_interval = 1, .b_frames = 0,
                                        .date = "2024-04-07 17:10:03", .audio_codec = "ac3"};
  tarnwick::testing::make_avchd(mts[0], params);
  params.picture_start = 2.0;
  params.date = "2024-04-07 17:10:05";
  tarnwick::testing::make_avchd(mts[1], params);

  GuiApp card;
  card.source = dir / "card";
  load_now(card);
  ASSERT_FALSE(card.source_error) << *card.source_error;
  ASSERT_TRUE(card.recording);
  EXPECT_EQ(card.input_files(), mts);
  EXPECT_EQ(card.recording_start(), kRecordingStart);
  ASSERT_EQ(card.file_starts().size(), 2u);
  EXPECT_EQ(card.file_starts()[0], 0.0);
  EXPECT_NEAR(card.file_starts()[1], 2.0, 0.05);
  EXPECT_EQ(card.recording->file_notes,
            (std::vector<std::string>{"Taking the camera's recording folder PRIVATE/AVCHD/BDMV/STREAM on the card",
                                      "Taking 2 .MTS files: the folder holds no .mp4 or .mov files"}));
  EXPECT_EQ(card.recording->start_notes,
            std::vector<std::string>{"Recording start: from the date " + path_text(mts[0]) +
                                     "'s camera wrote into its video"});
  EXPECT_FALSE(card.source_warning);

  // A pitch in the second file: its preview is that file's picture there.
  card.clips = {pitch("m-1", 1, 2550ms, 3000ms)};
  card.request_previews(0);
  const FrameKey key{0, card.preview_generation, 0};
  ASSERT_TRUE(run_frames_until(card, [&] { return card.frame_cache.contains(key); }));
  const auto preview = card.frame_cache.get(key);
  ASSERT_TRUE(preview && *preview) << "the grab failed";
  EXPECT_EQ(png_width(**preview), 320u);
  const auto grabbed =
      extract_frame(grab_source(card.recording->files, card.recording->info, 1), 2.55 - card.file_starts()[1]);
  ASSERT_TRUE(grabbed && *grabbed);
  EXPECT_EQ(**preview, **grabbed);

  // A GoPro's folder: recording 50 in two chapters, then after a stop of
  // three seconds recording 51, which name order would put second.
  const fs::path gopro = dir / "100GOPRO";
  fs::create_directories(gopro);
  const std::vector<fs::path> chapters = {gopro / "GH010050.MP4", gopro / "GH020050.MP4", gopro / "GH010051.MP4"};
  tarnwick::testing::make_video(chapters[0], {.seconds = 2.0, .creation_time = "2024-04-07T17:10:03Z",
                                              .timecode = "17:10:03:00"});
  tarnwick::testing::make_video(chapters[1], {.seconds = 2.0, .picture_start = 2.0,
                                              .creation_time = "2024-04-07T17:10:05Z", .timecode = "17:10:05:00"});
  tarnwick::testing::make_video(chapters[2], {.seconds = 2.0, .picture_start = 7.0,
                                              .creation_time = "2024-04-07T17:10:10Z", .timecode = "17:10:10:00"});
  GuiApp chaptered;
  chaptered.set_timeline(TimelineMode::CreationTimes);
  chaptered.source = gopro;
  load_now(chaptered);
  ASSERT_FALSE(chaptered.source_error) << *chaptered.source_error;
  ASSERT_TRUE(chaptered.recording);
  EXPECT_EQ(chaptered.input_files(), chapters);
  EXPECT_EQ(chaptered.recording_start(), kRecordingStart);
  EXPECT_EQ(chaptered.file_starts(), (std::vector<double>{0.0, 2.0, 7.0}));
  EXPECT_EQ(chaptered.recording->file_notes,
            std::vector<std::string>{"Taking GoPro chapters in recording order: 3 files in 2 recordings"});
  EXPECT_TRUE(chaptered.recording->start_notes.empty());
  EXPECT_FALSE(chaptered.source_warning);
  // End to end the stop is worth the line under the source.
  chaptered.set_timeline(TimelineMode::EndToEnd);
  EXPECT_EQ(chaptered.file_starts(), (std::vector<double>{0.0, 2.0, 4.0}));
  ASSERT_TRUE(chaptered.source_warning);
  EXPECT_TRUE(chaptered.source_warning->starts_with("Warning: " + path_text(chapters[2]) + " starts 3.000s after " +
                                                    path_text(chapters[1]) + " ends"))
      << *chaptered.source_warning;
}

}  // namespace
}  // namespace tarnwick::gui
