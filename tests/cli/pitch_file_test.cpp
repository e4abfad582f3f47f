// tarnwick_cli cutting from a pitch list on disk: a tracking unit's CSV export
// of a generated game found with --calibration-offset auto, a JSON list that
// cuts as the service's answer does, the camera clock read for an export
// without UTC columns, a resumed run on another list, and the line's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include "support/game_maker.h"
#endif
#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/service/clip_answer.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::UsageCase;

/// The clip files under `output`, relative to it, sorted.
std::vector<std::string> clip_files(const fs::path& output) {
  std::vector<std::string> files;
  if (!fs::exists(output)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(output)) {
    if (entry.path().extension() == ".mp4") files.push_back(entry.path().lexically_relative(output).generic_string());
  }
  std::ranges::sort(files);
  return files;
}

TEST(CliPitchFile, TheLineTakesExactlyOneList) {
  TempDir dir;
  const std::string in = path_text(dir / "in");
  const std::string out = path_text(dir / "out");
  const std::string csv = path_text(dir / "game.csv");
  const UsageCase cases[] = {
      {{in, "-o", out, "--game-pk", "1", "--pitches", csv},
       "'--game-pk <GAME_PK>' cannot be used with '--pitches <PITCHES>'\n\n  tip: give exactly one of "
       "'--game-pk <GAME_PK>' and '--pitches <PITCHES>'"},
      {{in, "-o", out}, "  --game-pk <GAME_PK>\n\n  tip: give exactly one of '--game-pk <GAME_PK>' and"},
      {{in, "-o", out, "--game-pk", "1", "--game-id", "G1"},
       "'--game-id <GAME_ID>' is for a tracking export given with '--pitches <PITCHES>'"},
      {{in, "-o", out, "--pitches", path_text(dir / "list.json"), "--before", "10"},
       "'--before <SECONDS>' is for a tracking export given with '--pitches <PITCHES>'"},
      {{in, "-o", out, "--pitches", csv, "--before", "-1"}, "a value is required for '--before <SECONDS>'"},
      {{in, "-o", out, "--pitches", csv, "--after=x"},
       "invalid value 'x' for '--after <SECONDS>': must be a number of seconds from 0 to 600"},
      {{in, "-o", out, "--pitches"}, "a value is required for '--pitches <PITCHES>' but none was supplied"},
  };
  for (const UsageCase& c : cases) {
    auto result = run_cli(c.args);
    EXPECT_EQ(result.status.code, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// A recording whose camera kept eastern time, and an export of its pitches
// without the UTC columns: Date and Time are read on the camera clock.
TEST(CliPitchFile, AnExportWithoutUtcColumnsIsReadOnTheCameraClock) {
  TempDir dir;
  testing::make_video(dir / "game.mp4", {.seconds = 6.0, .creation_time = "2024-04-07T17:10:03Z"});
  testing::write_file(dir / "game.csv",
                      "PitchNo,Date,Time,PitchofPA,Pitcher,Batter,Inning,Top/Bottom,Outs,Balls,Strikes,"
                      "TaggedPitchType,PitchCall,PlayResult,RelSpeed,GameID\r\n"
                      "1,2024-04-07,17:10:05.5,1,\"Diaz, Ana\",Cole Ray,1,Top,0,0,0,Fastball,StrikeCalled,,91.2,G1\r\n"
                      "2,2024-04-07,,2,\"Diaz, Ana\",Cole Ray,1,Top,0,0,1,Slider,BallCalled,,,G1\r\n"
                      "3,4/7/2024,5:10:07 PM,3,\"Diaz, Ana\",Cole Ray,1,Top,0,1,1,Slider,InPlay,Single,84,G1\r\n");
  const fs::path out = dir / "clips";
  auto args = std::vector<std::string>{path_text(dir / "game.mp4"), "-o", path_text(out), "--pitches",
                                       path_text(dir / "game.csv"), "--before", "1", "--after", "1",
                                       "--after-in-play", "2", "--report", path_text(dir / "r.csv")};
  auto result = run_cli(args);
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_NE(result.out.find("Loaded 2 clips\nPitch times from Date and Time on the camera clock (eastern)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find("row 3 skipped: no readable time\n"), std::string::npos) << result.err;
  EXPECT_EQ(clip_files(out), (std::vector<std::string>{"inning_1/0_Ray1_StrikeCalled_G1-1.mp4",
                                                       "inning_1/1_Ray3_Single_G1-3.mp4"}));
  const auto rows = testing::read_csv(testing::read_file(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> tail(rows[0].end() - 8, rows[0].end());
  EXPECT_EQ(tail, (std::vector<std::string>{"pitch_list", "pitcher", "pitch_type", "speed", "balls", "strikes", "outs",
                                            "half_inning"}));
  EXPECT_EQ(rows[1][0], "");  // no Game PK
  EXPECT_EQ(std::vector<std::string>(rows[2].end() - 7, rows[2].end()),
            (std::vector<std::string>{"Diaz, Ana", "Slider", "84", "1", "1", "0", "Top"}));
  // 17:10:05.5 eastern is 2.5 s into the recording; one second either side.
  EXPECT_EQ(rows[1][10], "2024-04-07T21:10:04.500000000Z");

  // The same folder resumed from an edited export is refused before any cut.
  testing::write_file(dir / "game.csv", testing::read_file(dir / "game.csv") + "\r\n");
  args.push_back("--resume");
  auto resumed = run_cli(args);
  EXPECT_EQ(resumed.status.code, 1);
  EXPECT_NE(resumed.err.find("Cannot resume:"), std::string::npos) << resumed.err;
  EXPECT_NE(resumed.err.find("pitch list: game.csv ("), std::string::npos) << resumed.err;
}

TEST(CliPitchFile, AFileThatGivesNoListFailsTheRun) {
  TempDir dir;
  testing::make_video(dir / "game.mp4", {.seconds = 2.0});
  testing::write_file(dir / "empty.json", R"({"clips": []})");
  testing::write_file(dir / "list.txt", "");
  const std::pair<std::string, std::string> cases[] = {
      {"empty.json", "the list holds no pitches"},
      {"list.txt", "A pitch file must end in .json (a pitch list) or .csv (a tracking export)"},
      {"missing.csv", "Pitch file does not exist"},
  };
  for (const auto& [file, message] : cases) {
    auto result = run_cli({path_text(dir / "game.mp4"), "-o", path_text(dir / "out"), "--pitches",
                           path_text(dir / file)});
    EXPECT_EQ(result.status.code, 1) << file;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
}

#ifndef _WIN32

using testing::CliRun;

TEST_F(CliRun, AJsonListOnDiskCutsAsTheServiceGivingIt) {
  testing::ScopedEnv api("TARNWICK_API_URL", service_->url());
  const std::string game = path_text(dir_ / "game");
  auto served = run_cli({game, "-o", path_text(dir_ / "served"), "--game-pk", "745", "--report",
                         path_text(dir_ / "served.json")});
  auto on_disk = run_cli({game, "-o", path_text(dir_ / "disk"), "--pitches", path_text(dir_ / "pitches" / "745.json"),
                          "--report", path_text(dir_ / "disk.json")});
  ASSERT_EQ(served.status.code, 0) << served.err;
  EXPECT_EQ(on_disk.status.code, 0) << on_disk.err;
  const auto same_folder = [](std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "OUT");
    return text;
  };
  EXPECT_EQ(same_folder(on_disk.out, "disk"), same_folder(served.out, "served"));
  EXPECT_EQ(on_disk.err, served.err);
  EXPECT_EQ(clip_files(dir_ / "disk"), clip_files(dir_ / "served"));
  auto served_report = nlohmann::json::parse(testing::read_file(dir_ / "served.json"));
  auto disk_report = nlohmann::json::parse(testing::read_file(dir_ / "disk.json"));
  EXPECT_EQ(disk_report["game_pk"], nullptr);
  EXPECT_TRUE(disk_report["pitch_list"].get<std::string>().starts_with("745.json (")) << disk_report["pitch_list"];
  for (auto& pitch : served_report["pitches"]) pitch.erase("sources");
  for (auto& pitch : disk_report["pitches"]) pitch.erase("sources");
  EXPECT_EQ(disk_report["pitches"], served_report["pitches"]);
  // The clip sheet names the file, there being no Game PK to name.
  EXPECT_NE(testing::read_file(dir_ / "disk" / "index.html").find(R"("pitch_list":"745.json ()"), std::string::npos);
}

// The tracking unit's clock and the camera's are two clocks: a generated
// game's export runs 75.4 s off the video, and the search finds it.
TEST(CliPitchFile, AGeneratedGameCutFromItsExportFindsTheOffset) {
  TempDir dir;
  auto game = testing::make_game(dir / "game", {.seed = 36, .seconds = 240.0, .gap_min = 12.0, .gap_max = 24.0,
                                                .clock_error = -75.4});
  ASSERT_TRUE(game) << game.error().display();
  auto clips = read_clip_answer(game->clips_json);
  ASSERT_TRUE(clips) << clips.error().display();
  // One row per pitch at the middle of its window, where its motion is.
  std::string csv = "PitchNo,Date,Time,PitchofPA,Pitcher,Batter,Inning,Top/Bottom,Outs,Balls,Strikes,"
                    "TaggedPitchType,AutoPitchType,PitchCall,PlayResult,RelSpeed,GameID,PitchUID,UTCDate,UTCTime,"
                    "UTCDateTime\n";
  const char* types[] = {"Fastball", "Slider", "ChangeUp"};
  for (std::size_t i = 0; i < clips->size(); ++i) {
    const ApiClip& clip = (*clips)[i];
    const UtcInstant middle = clip.start_time + (clip.end_time - clip.start_time) / 2;
    csv += fmt::format("{},2024-04-07,12:00:00,1,Pitcher {},{},{},Top,0,0,0,{},,StrikeCalled,,90.5,G36,uid-{},,,{}\n",
                       i + 1, i % 2, clip.batter_name, clip.inning, types[i % 3], i + 1, format_rfc3339(middle));
  }
  testing::write_file(dir / "game.csv", csv);
  auto result = run_cli({path_text(dir / "game"), "-o", path_text(dir / "clips"), "--pitches",
                         path_text(dir / "game.csv"), "--calibration-offset", "auto", "--before", "4", "--after",
                         "4", "--jobs", "2", "--report", path_text(dir / "r.json")});
  ASSERT_EQ(result.status.code, 0) << result.err;
  EXPECT_NE(result.out.find("Pitch times from UTCDateTime\n"), std::string::npos) << result.out;
  std::smatch found;
  const std::regex line(R"(Calibration offset found from the video: (-?\d+\.\d{3})s)");
  ASSERT_TRUE(std::regex_search(result.out, found, line)) << result.out;
  EXPECT_NEAR(std::stod(found[1]), -75.4, 0.5);
  EXPECT_EQ(clip_files(dir / "clips").size(), clips->size());
  const auto report = nlohmann::json::parse(testing::read_file(dir / "r.json"));
  ASSERT_EQ(report["pitches"].size(), clips->size());
  for (std::size_t i = 0; i < clips->size(); ++i) {
    const auto& pitch = report["pitches"][i];
    EXPECT_EQ(pitch["outcome"], "saved") << i;
    EXPECT_EQ(pitch["pitcher"], fmt::format("Pitcher {}", i % 2)) << i;
    EXPECT_EQ(pitch["pitch_type"], types[i % 3]) << i;
    EXPECT_EQ(pitch["speed"], 90.5) << i;
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace tarnwick
