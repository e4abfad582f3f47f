// The clip sheet of whole tarnwick_cli runs: written by a run and again by a
// resumed one, with the clips it kept, and never with --no-sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/clip_sheet_data.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The stand-in service is a Linux program (see cli_fixture.h).
#ifndef _WIN32

using testing::CliRun;

TEST_F(CliRun, ARunWritesTheSheetAResumedRunWritesItAgainAndNoSheetWritesNone) {
  testing::ScopedEnv api("TARNWICK_API_URL", service_->url());
  const std::vector<std::string> line = {path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk",
                                         "745", "--calibration-offset=-1"};
  auto first = run_cli(line);
  ASSERT_EQ(first.status.code, 0) << first.err;
  const fs::path page = dir_ / "clips" / "index.html";
  nlohmann::json data = testing::sheet_data(page);
  EXPECT_EQ(data["counts"], nlohmann::json({{"saved", 2}, {"kept", 0}, {"skipped", 1}, {"failed", 0}}));
  EXPECT_EQ(data["recording_start"], "2024-04-07 21:10:03 UTC");
  EXPECT_EQ(data["offset_strength"], nullptr);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "clips" / "thumbs" / "0_Ostavio1_Ball_p1.jpg"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "clips" / "thumbs" / "1_Jr3_Foul-Bunt_p3.jpg"));

  std::vector<std::string> resumed_line = line;
  resumed_line.push_back("--resume");
  auto resumed = run_cli(resumed_line);
  ASSERT_EQ(resumed.status.code, 0) << resumed.err;
  data = testing::sheet_data(page);
  EXPECT_EQ(data["counts"], nlohmann::json({{"saved", 0}, {"kept", 2}, {"skipped", 1}, {"failed", 0}}));
  EXPECT_EQ(data["pitches"][0]["outcome"], "kept");
  EXPECT_EQ(data["pitches"][0]["thumb"], "thumbs/0_Ostavio1_Ball_p1.jpg");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "clips" / "thumbs" / "0_Ostavio1_Ball_p1.jpg"));

  std::vector<std::string> bare = line;
  bare[2] = path_text(dir_ / "bare");
  bare.push_back("--no-sheet");
  auto without = run_cli(bare);
  ASSERT_EQ(without.status.code, 0) << without.err;
  // The console says the same with or without the sheet, but for the folder.
  std::string expected = first.out;
  const std::string clips = path_text(dir_ / "clips"), other = path_text(dir_ / "bare");
  for (std::size_t at; (at = expected.find(clips)) != std::string::npos;) expected.replace(at, clips.size(), other);
  EXPECT_EQ(without.out, expected);
  EXPECT_EQ(without.err, first.err);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "bare" / "inning_1" / "0_Ostavio1_Ball_p1.mp4"));
  EXPECT_FALSE(fs::exists(dir_ / "bare" / "index.html"));
  EXPECT_FALSE(fs::exists(dir_ / "bare" / "thumbs"));
}

#endif  // _WIN32

}  // namespace
}  // namespace tarnwick
