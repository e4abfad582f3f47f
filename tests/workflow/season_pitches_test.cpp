// A season whose manifest gives pitch files in place of Game PKs: real
// Snakemake cuts a row from a tracking export and a row from a JSON list
// beside a row the service's list cuts, and a row giving both or neither is
// refused before any game runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env.h"
#include "support/loopback_service.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

const fs::path kSnakefile = fs::path(TARNWICK_SOURCE_DIR) / "workflow" / "Snakefile";

constexpr const char* kTwoPitches = R"({"clips": [
  {"play_id": "g1", "batter_name": "Ann Doe", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
   "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
  {"play_id": "g2", "batter_name": "Bo Roe", "inning": 2, "pitch_number": 1, "pitch_result": "Strike",
   "start_time": "2024-04-07T21:10:06Z", "end_time": "2024-04-07T21:10:07Z"}]})";

CapturedOutput snakemake(const fs::path& season, const std::string& service_url) {
  ScopedEnv api("TARNWICK_API_URL", service_url);
  auto result = run_captured("snakemake", {"-s", path_text(kSnakefile), "-d", path_text(season), "--config",
                                           "manifest=" + path_text(season / "season.csv"),
                                           std::string("tarnwick_cli=") + TARNWICK_CLI_PATH, "-j", "2",
                                           "--keep-going"});
  EXPECT_TRUE(result) << result.error().display();
  return result ? *result : CapturedOutput{};
}

TEST(SeasonPitches, RowsCutFromPitchFilesBesideAGamePk) {
  TempDir dir;
  ScopedEnv ffmpeg("FFMPEG_PATH", "");
  testing::make_video(dir / "game.mp4", {.seconds = 12.0, .creation_time = "2024-04-07T17:10:03Z"});
  testing::write_file(dir / "pitches" / "911.json", kTwoPitches);
  testing::write_file(dir / "lists" / "game.json", kTwoPitches);
  testing::write_file(dir / "lists" / "game.csv",
                      "PitchNo,Inning,Batter,Pitcher,TaggedPitchType,PitchCall,GameID,UTCDateTime\n"
                      "1,3,Cy Poe,\"Diaz, Ana\",Slider,BallCalled,G1,2024-04-07T21:10:07Z\n");
  // A doubleheader's export: the row's game_id picks the second game.
  testing::write_file(dir / "lists" / "double.csv",
                      "PitchNo,Inning,Batter,Pitcher,TaggedPitchType,PitchCall,GameID,UTCDateTime\n"
                      "1,3,Cy Poe,\"Diaz, Ana\",Slider,BallCalled,G1,2024-04-07T21:10:07Z\n"
                      "1,5,Al Fry,\"Diaz, Ana\",Slider,BallCalled,G2,2024-04-07T21:10:08Z\n");
  testing::LoopbackService service(dir / "pitches");
  const fs::path season = dir / "season";
  testing::write_file(season / "season.csv",
                      "game_pk,pitches,source,output,calibration_offset,game_id\n"
                      "911,,../game.mp4,clips/pk,0,\n"
                      ",../lists/game.json,../game.mp4,clips/json,0,\n"
                      ",../lists/game.csv,../game.mp4,clips/csv,0,\n"
                      ",../lists/double.csv,../game.mp4,clips/double,0,G2\n");
  auto run = snakemake(season, service.url());
  EXPECT_EQ(run.status.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(season / "clips" / "pk" / "inning_2" / "1_Roe1_Strike_g2.mp4")) << run.err;
  EXPECT_TRUE(fs::exists(season / "clips" / "json" / "inning_2" / "1_Roe1_Strike_g2.mp4")) << run.err;
  EXPECT_TRUE(fs::exists(season / "clips" / "csv" / "inning_3" / "0_PoeNA_BallCalled_G1-1.mp4")) << run.err;
  EXPECT_TRUE(fs::exists(season / "clips" / "double" / "inning_5" / "0_FryNA_BallCalled_G2-1.mp4")) << run.err;
  EXPECT_FALSE(fs::exists(season / "clips" / "double" / "inning_3")) << "the other game's pitch was cut";
  const std::string report = testing::read_file(season / "season-report.csv");
  EXPECT_TRUE(report.starts_with("game_pk,pitches,source,output,status,")) << report;
  EXPECT_NE(report.find("\n,../lists/game.csv,../game.mp4,clips/csv,done,"), std::string::npos) << report;
}

// A list of another day cuts nothing: the game is failed, with both spans as
// the run gave them, not done with no clips.
TEST(SeasonPitches, AGameWhosePitchesMissTheRecordingIsFailedWithBothSpans) {
  TempDir dir;
  ScopedEnv ffmpeg("FFMPEG_PATH", "");
  testing::make_video(dir / "game.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
  std::string another_day = kTwoPitches;
  for (std::size_t at; (at = another_day.find("2024-04-07")) != std::string::npos;) {
    another_day.replace(at, 10, "2024-04-09");
  }
  testing::write_file(dir / "lists" / "game.json", another_day);
  testing::LoopbackService service(dir / "lists");
  const fs::path season = dir / "season";
  testing::write_file(season / "season.csv", "pitches,source,output\n../lists/game.json,../game.mp4,clips/late\n");
  auto run = snakemake(season, service.url());
  EXPECT_NE(run.status.code, 0) << "a failed game fails the workflow";
  const std::string report = testing::read_file(season / "season-report.csv");
  EXPECT_NE(report.find("clips/late,failed,"), std::string::npos) << report;
  // The season's offset is found from the video, so the list is refused before the search.
  EXPECT_NE(report.find("no pitch falls inside the recording at any calibration offset the search tries (±6 h): it "
                        "runs 2024-04-07 21:10:03 to 21:10:07 UTC"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("the pitches 2024-04-09 21:10:04 to 21:10:07 UTC; check --pitches"), std::string::npos)
      << report;
}

TEST(SeasonPitches, ARowGivingBothListsOrNeitherIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"game_pk,pitches,source,output\n1,a.csv,a.mp4,one\n",
       "Error: season.csv line 2, column pitches: a row gives a Game PK or a pitch file, not both"},
      {"game_pk,pitches,source,output\n,,a.mp4,one\n",
       "Error: season.csv line 2, column game_pk: is empty, and so is pitches"},
      {"source,output\na.mp4,one\n", "Error: season.csv line 1: the column game_pk is missing (or pitches"},
      {"game_pk,game_id,source,output\n1,G1,a.mp4,one\n",
       "Error: season.csv line 2, column game_id: picks a game of a tracking export (.csv) in pitches"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    TempDir dir;
    testing::write_file(dir / "season.csv", text);
    auto refused = snakemake(dir.path(), "http://127.0.0.1:9");
    EXPECT_NE(refused.status.code, 0);
    EXPECT_NE(refused.err.find(error), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "one"));
  }
}

}  // namespace
}  // namespace tarnwick
