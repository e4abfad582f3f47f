// Names from the service of any length never end a run: real ffmpeg cuts every
// clip, including a spanning clip with a 5,000-character play id (its concat
// list) and a clip of a batter with a 140,000-character name (its output path,
// which alone would pass the kernel's limit for one argument).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hand_recording.h"
#include "support/media.h"
#include "support/pitches.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/cutting/naming.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

using testing::kRecordingStart;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

ApiClip pitch(std::string play_id, std::string batter, double start, double end) {
  return testing::make_pitch(std::move(play_id), 1, std::move(batter), 1, "Ball", start, end);
}

double probed_duration(const fs::path& video) {
  return std::stod(testing::run_tool(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video.string()}));
}

TEST(LongNames, HugePlayIdsAndBatterNamesAreCutAndTheRunGoesOn) {
  TempDir dir;
  const std::vector<fs::path> files{dir / "a.mp4", dir / "b.mp4"};
  testing::make_video(files[0], {.seconds = 2.0, .size = "64x48"});
  testing::make_video(files[1], {.seconds = 2.0, .picture_start = 2.0, .size = "64x48"});

  // The spanning clip comes first: before, its concat list could not be created
  // and the run ended there, so the later pitches were never cut.
  const std::vector<ApiClip> clips{
      pitch(repeat("long-", 1000), "Dale Wendt", 1.5, 2.5),
      pitch("a1b2", "Dale " + repeat("A", 140'000), 3.0, 3.5),
      pitch("c3d4", "Dale Wendt", 0.5, 1.0),
  };
  const std::vector<double> expected_durations{1.0, 0.5, 0.5};

  CutPlan plan;
  plan.output = dir / "clips";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto result = extract_clips(testing::hand_recording(files, {2.0, 2.0}, kRecordingStart), clips, plan);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result) << result.error().diagnostic() << "\n" << err.substr(0, 2000);

  std::vector<std::string> expected_names;
  for (std::size_t k = 0; k < clips.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string name = clip_file_name(k, clips[k]);
    EXPECT_LE(name.size(), 247u);
    const fs::path clip = dir / "clips" / "inning_1" / name;
    ASSERT_TRUE(fs::is_regular_file(clip)) << err.substr(0, 2000);
    EXPECT_NEAR(probed_duration(clip), expected_durations[k], 0.15);
    expected_names.push_back(name);
  }
  // Nothing else is left behind: no concat list, no temporary file.
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "clips")) {
    if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(left, expected_names);
  EXPECT_EQ(result->saved, clips.size());
  EXPECT_NE(out.find("All done!"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
