// Recordings made the way cameras make them, each probed, cut (within one file
// and across two) and previewed by the real tools. On Windows these are the
// bundled ffmpeg.exe and ffprobe.exe, whose clips must hold exactly the frames
// that the Linux ffmpeg decodes from the source.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/core/frame_grab.h"
#include "gui_fixture.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/cut.h"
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
  CutRequest request{.sources = sources, .offset = offset, .duration = duration, .list_path = dir / (name + ".txt"),
                     .written_path = partial_path(dir / (name + ".mp4")), .stream_ids = {}};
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
      const auto frame = extract_frame(files, file, 1.5);
      ASSERT_TRUE(frame) << frame.error().display();
      ASSERT_TRUE(*frame);
      EXPECT_EQ(png_width(**frame), 320u);  // scaled down from 384
    }
  }
}

}  // namespace
}  // namespace tarnwick::gui
