// The report of a tarnwick_cli run (--report), as JSON and as CSV: what
// became of every pitch, with the names that CSV must quote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::read_csv;
using testing::ScopedEnv;

// The stand-in service is a Linux program (see cli_fixture.h).
#ifndef _WIN32

using testing::CliRun;

TEST_F(CliRun, ReportSaysWhatBecameOfEveryPitchAsJsonAndCsv) {
  // One pitch of each outcome: saved, skipped, and failed through a stand-in that
  // refuses the spanning clip; its batter's name needs quoting in CSV.
  const fs::path tools = dir_ / "tools";
  const std::string real = testing::run_tool("sh", {"-c", "command -v ffmpeg | tr -d '\\n'"});
  testing::write_script(tools / "ffmpeg", "for last; do :; done\n"
                                          "case \"$last\" in *p3*) exit 1;; esac\n"
                                          "exec '" + real + "' \"$@\"\n");
  fs::create_symlink(testing::run_tool("sh", {"-c", "command -v ffprobe | tr -d '\\n'"}), tools / "ffprobe");
  std::string pitches = testing::read_file(dir_ / "pitches" / "745.json");
  pitches.replace(pitches.find("Dale Wendt Jr."), 14, R"(Wendt, \"Dale\"\nJr.)");
  testing::write_file(dir_ / "pitches" / "747.json", pitches);
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  ScopedEnv ffmpeg("FFMPEG_PATH", tools.string());

  for (const char* format : {"json", "csv"}) {
    SCOPED_TRACE(format);
    const fs::path report = dir_ / (std::string("report.") + format);
    auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "747",
                           "--calibration-offset=-1", "--report", report.string()});
    EXPECT_EQ(result.status.code, 0) << result.err;
    ASSERT_TRUE(fs::exists(report));
    EXPECT_FALSE(fs::exists(dir_ / (std::string("report.") + format + ".partial")));
    const std::string failure = "ffmpeg exited with Some(1)";
    const std::string game = path_text(dir_ / "game");

    if (std::string(format) == "json") {
      const nlohmann::json r = nlohmann::json::parse(testing::read_file(report));
      EXPECT_EQ(r["game_pk"], 747);
      EXPECT_EQ(r["camera_clock"], "eastern");
      EXPECT_EQ(r["recording_start"], "2024-04-07T21:10:03.000000000Z");
      EXPECT_EQ(r["calibration_offset"], -1.0);
      EXPECT_EQ(r["sync_offset"], 0.0);
      EXPECT_EQ(r["video"], nlohmann::json::parse(R"({"codec": "h264", "frame_rate": 10.0, "b_frames": false})"));
      EXPECT_EQ(r["dry_run"], false);
      EXPECT_EQ(r["outcome"], "completed");
      EXPECT_EQ(r["sources"], nlohmann::json::parse(R"([{"path": ")" + game + R"(/part1.mp4", "duration": 4.0},
                                                        {"path": ")" + game + R"(/part2.mp4", "duration": 4.0}])"));
      const nlohmann::json& p = r["pitches"];
      ASSERT_EQ(p.size(), 3u);
      EXPECT_EQ(p[0], nlohmann::json::parse(R"({"play_id": "p1", "batter_name": "Rúben Ostávio", "inning": 1,
          "pitch_number": 1, "pitch_result": "Ball", "start_time": "2024-04-07T21:10:04.000000000Z",
          "end_time": "2024-04-07T21:10:05.000000000Z", "outcome": "saved", "reason": null,
          "clip": "inning_1/0_Ostavio1_Ball_p1.mp4", "seek": 0.0, "duration": 1.0,
          "sources": [")" + game + R"(/part1.mp4"]})"));
      EXPECT_EQ(p[1]["outcome"], "skipped");
      EXPECT_EQ(p[1]["reason"], "offset 16.000s out of range");
      EXPECT_EQ(p[1]["pitch_number"], nullptr);
      EXPECT_EQ(p[1]["pitch_result"], nullptr);
      EXPECT_EQ(p[1]["clip"], nullptr);
      EXPECT_EQ(p[2]["outcome"], "failed");
      EXPECT_EQ(p[2]["reason"], failure);
      EXPECT_EQ(p[2]["batter_name"], "Wendt, \"Dale\"\nJr.");
      EXPECT_EQ(p[2]["seek"], 3.5);
      EXPECT_EQ(p[2]["sources"], nlohmann::json::array({game + "/part1.mp4", game + "/part2.mp4"}));
    } else {
      const auto rows = read_csv(testing::read_file(report));
      ASSERT_EQ(rows.size(), 4u);
      EXPECT_EQ(rows[0], (std::vector<std::string>{"game_pk", "camera_clock", "recording_start", "calibration_offset", "sync_offset",
                                                   "play_id", "batter_name", "inning", "pitch_number", "pitch_result",
                                                   "start_time", "end_time", "outcome", "reason", "clip", "seek",
                                                   "duration", "sources", "offset_search_found",
                                                   "offset_search_strength", "offset_search_runner_up",
                                                   "offset_search_runner_up_strength", "video_codec", "frame_rate",
                                                   "b_frames"}));
      EXPECT_EQ(rows[1], (std::vector<std::string>{"747", "eastern", "2024-04-07T21:10:03.000000000Z", "-1.000", "0.000", "p1",
                                                   "Rúben Ostávio", "1", "1", "Ball", "2024-04-07T21:10:04.000000000Z",
                                                   "2024-04-07T21:10:05.000000000Z", "saved", "",
                                                   "inning_1/0_Ostavio1_Ball_p1.mp4", "0.000", "1.000",
                                                   game + "/part1.mp4", "", "", "", "", "h264", "10", "false"}));
      EXPECT_EQ(rows[2][8], "");
      EXPECT_EQ(rows[2][12], "skipped");
      EXPECT_EQ(rows[2][13], "offset 16.000s out of range");
      EXPECT_EQ(rows[3][6], "Wendt, \"Dale\"\nJr.");  // comma, quotes and line break round-trip
      EXPECT_EQ(rows[3][12], "failed");
      EXPECT_EQ(rows[3][13], failure);
      EXPECT_EQ(rows[3][17], game + "/part1.mp4|" + game + "/part2.mp4");
    }
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace tarnwick
