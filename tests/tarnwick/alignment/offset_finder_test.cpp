// The offset search on games generated with ffmpeg: a pitch is a burst of
// changing texture in the middle of its clip's window, the pitch list is off
// by a known camera clock error, and the search must find that error from the
// files' frame sizes alone, or say that nothing stands out, whether the
// encoder writes B-frames or not, H.264 or HEVC.
#include <gtest/gtest.h>

#include <fstream>

#include "support/game_maker.h"
#include "support/hand_recording.h"
#include "support/temp_dir.h"
#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/service/clip_answer.h"

namespace tarnwick {
namespace {

using testing::GameSpec;

struct GameCase {
  const char* name;  ///< the test's name: letters, digits and underscores
  GameSpec spec;
  bool found;
};

void PrintTo(const GameCase& c, std::ostream* out) { *out << c.name; }

OffsetSearchResult search_game(const GameSpec& spec) {
  testing::TempDir dir;
  auto game = testing::make_game(dir / "game", spec);
  EXPECT_TRUE(game) << game.error().display();
  if (!game) return {};
  auto clips = read_clip_answer(game->clips_json);
  EXPECT_TRUE(clips) << clips.error().display();
  auto info = probe_video(game->files);
  EXPECT_TRUE(info) << info.error().display();
  if (!clips || !info) return {};
  EXPECT_EQ(info->file_durations.size(), static_cast<std::size_t>(spec.files));
  auto result = find_calibration_offset(testing::probed_recording(game->files, *info), *clips);
  EXPECT_TRUE(result) << result.error().display();
  return result ? *result : OffsetSearchResult{};
}

// One test a game, so that CTest runs the games side by side, each within
// its own time limit, rather than one after another in one process.
class OffsetFinderGame : public ::testing::TestWithParam<GameCase> {};

/// Found within 0.5 s of the clock error when the game has pitches, refused when not.
TEST_P(OffsetFinderGame, FindsTheCameraClockErrorOrRefuses) {
  const GameCase& c = GetParam();
  const OffsetSearchResult result = search_game(c.spec);
  EXPECT_EQ(result.found, c.found) << c.name << ": best " << result.offset << " at " << result.strength
                                   << ", next " << result.runner_up_offset << " at " << result.runner_up_strength;
  if (c.found) {
    EXPECT_NEAR(result.offset, c.spec.clock_error, 0.5) << c.name;
  }
  EXPECT_GT(result.candidates, 0u) << c.name;
}

std::string case_name(const ::testing::TestParamInfo<GameCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Games, OffsetFinderGame,
    ::testing::Values(
        GameCase{"Fractional", {.seed = 11, .seconds = 360.0, .gap_min = 12.0, .gap_max = 24.0, .clock_error = 47.3}, true},
        GameCase{"NegativeWithGrainAndDistractors",
                 {.seed = 12, .seconds = 360.0, .gap_min = 12.0, .gap_max = 24.0, .grain = 4, .distractors = 0.3,
                  .clock_error = -183.6},
                 true},
        GameCase{"OverAnHourStartingAfterTheFirstPitch",
                 {.seed = 13, .seconds = 360.0, .gap_min = 12.0, .gap_max = 24.0, .pitches_before = 30.0,
                  .clock_error = 3725.4},
                 true},
        GameCase{"TwoFiles",
                 {.seed = 14, .seconds = 360.0, .files = 2, .gap_min = 12.0, .gap_max = 24.0, .clock_error = 12.7},
                 true},
        GameCase{"MotionOnlyAtRandomTimes",
                 {.seed = 15, .seconds = 360.0, .gap_min = 12.0, .gap_max = 24.0, .clock_error = 47.3,
                  .kind = GameSpec::Kind::RandomMotion},
                 false},
        GameCase{"AStillPicture",
                 {.seed = 16, .seconds = 360.0, .gap_min = 12.0, .gap_max = 24.0, .clock_error = 47.3,
                  .kind = GameSpec::Kind::Still},
                 false}),
    case_name);

// As cameras encode: B-frames (anchors several times a B-frame's size, as
// many B-frames as the encoder chooses), HEVC, 50 fps, a transport stream as
// AVCHD writes.
INSTANTIATE_TEST_SUITE_P(
    CameraEncodings, OffsetFinderGame,
    ::testing::Values(GameCase{"X264BFramesBPyramidInATransportStream",
                               {.seed = 21, .seconds = 240.0, .rate = 30, .gap_min = 10.0, .gap_max = 20.0,
                                .grain = 4, .clock_error = 77.7, .encoder = "x264-b", .container = "ts"},
                               true},
                      GameCase{"HevcAt50FpsInTwoFiles",
                               {.seed = 22, .seconds = 180.0, .files = 2, .rate = 50, .gap_min = 10.0,
                                .gap_max = 20.0, .clock_error = 3.2, .encoder = "x265"},
                               true},
                      GameCase{"HevcWithMotionOnlyAtRandomTimes",
                               {.seed = 23, .seconds = 180.0, .rate = 50, .gap_min = 10.0, .gap_max = 20.0,
                                .clock_error = 3.2, .kind = GameSpec::Kind::RandomMotion, .encoder = "x265"},
                               false}),
    case_name);

TEST(OffsetFinder, AFileThatCannotBeReadIsTheError) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "broken.mp4";
  { std::ofstream(file) << "not a video"; }
  VideoInfo info;
  info.total_duration = 10.0;
  info.file_durations = {10.0};
  auto result = find_calibration_offset(testing::probed_recording({file}, info), std::vector<ApiClip>(1));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().display().find("broken.mp4"), std::string::npos) << result.error().display();
}

}  // namespace
}  // namespace tarnwick
