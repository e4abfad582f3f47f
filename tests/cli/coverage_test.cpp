// A recording and a pitch list that do not meet, and a file the camera never
// finished: tarnwick_cli as a real process against a loopback service, with
// its exit status, its error or warning line and its report.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/served_lists.h"  // first: on Windows it brings winsock2.h before windows.h
#include "cli/cli_run.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

/// Four pitches of a second each, starting at these instants (UTC, RFC 3339).
std::string pitch_list(const std::vector<std::string>& starts, const std::string& ends_on = "") {
  std::string list = "[";
  int number = 0;
  for (const std::string& start : starts) {
    // Every pitch lasts one second: the start's seconds field plus one.
    const std::string end = start.substr(0, 17) + fmt::format("{:02}", std::stoi(start.substr(17, 2)) + 1) + "Z";
    list += fmt::format(R"({}{{"play_id": "c{}", "batter_name": "Ann Lee", "inning": 1, "pitch_number": {},
        "pitch_result": "Ball", "start_time": "{}", "end_time": "{}"}})",
                        number == 0 ? "" : ", ", number + 1, number + 1, start, ends_on.empty() ? end : ends_on);
    ++number;
  }
  return list + "]";
}

struct Pairing {
  const char* name;
  const char* game_pk;
  std::string pitches;
  int status;
  /// The first line on standard error ("" for none).
  std::string line;
  const char* outcome;
};

class PitchesAndRecording : public ::testing::Test {
 protected:
  /// One four-second file, 21:10:03 to 21:10:07 UTC, and the lists of the table.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    fs::create_directories(game());
    testing::make_video(game() / "a.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path game() { return *dir_ / "game"; }

  /// Serves the lists of `pairings` under their Game PKs.
  void serve(const std::vector<Pairing>& pairings) {
    std::map<std::string, std::string> lists;
    for (const Pairing& p : pairings) lists.emplace(p.game_pk, p.pitches);
    lists_.serve(std::move(lists));
  }

  static inline TempDir* dir_ = nullptr;
  TempDir out_;
  testing::ServedLists lists_;
};

TEST_F(PitchesAndRecording, ARunWhosePitchesMissTheRecordingFailsWithBothSpans) {
  const std::string recording = "it runs 2024-04-07 21:10:03 to 21:10:07 UTC (from " + path_text(game() / "a.mp4") +
                                "'s creation time)";
  const std::string check = "; check --game-pk, --recording-start or --camera-clock\n";
  const std::string none = "Error: no pitch falls inside the recording: " + recording;
  const std::vector<Pairing> table = {
      {"all inside", "901",
       pitch_list({"2024-04-07T21:10:03Z", "2024-04-07T21:10:04Z", "2024-04-07T21:10:05Z", "2024-04-07T21:10:06Z"}),
       0, "", "completed"},
      // Half is enough to say nothing more than the skips.
      {"half inside", "902",
       pitch_list({"2024-04-07T21:10:03Z", "2024-04-07T21:10:05Z", "2024-04-07T21:10:40Z", "2024-04-07T21:10:50Z"}),
       0, "Skipping c3: offset 37.000s out of range\n", "completed"},
      {"one inside", "903",
       pitch_list({"2024-04-07T21:10:04Z", "2024-04-07T21:10:30Z", "2024-04-07T21:10:40Z", "2024-04-07T21:10:50Z"}),
       0,
       "Warning: only 1 of 4 pitches fall inside the recording (" + recording +
           ", the pitches 2024-04-07 21:10:04 to 21:10:51 UTC)\n",
       "completed"},
      {"none, before it", "904",
       pitch_list({"2024-04-07T21:09:10Z", "2024-04-07T21:09:20Z", "2024-04-07T21:09:30Z", "2024-04-07T21:09:40Z"}),
       1, none + ", the pitches 2024-04-07 21:09:10 to 21:09:41 UTC" + check, "failed"},
      {"none, after it", "905",
       pitch_list({"2024-04-07T21:10:20Z", "2024-04-07T21:10:30Z", "2024-04-07T21:10:40Z", "2024-04-07T21:10:50Z"}),
       1, none + ", the pitches 2024-04-07 21:10:20 to 21:10:51 UTC" + check, "failed"},
      // The last pitch ends after midnight: the span says the day again.
      {"another day", "906",
       pitch_list({"2024-04-08T23:10:03Z", "2024-04-08T23:10:04Z", "2024-04-08T23:10:05Z", "2024-04-08T23:10:06Z"},
                  "2024-04-09T00:00:01Z"),
       1, none + ", the pitches 2024-04-08 23:10:03 to 2024-04-09 00:00:01 UTC" + check, "failed"},
  };
  serve(table);
  for (const Pairing& p : table) {
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", p.name, dry_run ? ", dry run" : ""));
      const fs::path output = out_ / fmt::format("{}{}", p.game_pk, dry_run ? "-dry" : "");
      const fs::path report = out_ / fmt::format("{}{}.json", p.game_pk, dry_run ? "-dry" : "");
      std::vector<std::string> args = {path_text(game()), "-o", path_text(output), "--game-pk", p.game_pk,
                                       "--report", path_text(report)};
      if (dry_run) args.push_back("--dry-run");
      auto result = run_cli(args);
      EXPECT_EQ(result.status.code, p.status) << result.err;
      // The line comes before any skip, and no other warning or error is said.
      EXPECT_TRUE(result.err.starts_with(p.line)) << result.err;
      EXPECT_EQ(result.err.find("Warning", p.line.size()), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("Error", p.line.size()), std::string::npos) << result.err;
      // A refused run cuts nothing and says nothing of being done.
      EXPECT_EQ(result.out.find("All done!") != std::string::npos, p.status == 0) << result.out;
      EXPECT_EQ(fs::exists(output / "inning_1"), p.status == 0 && !dry_run);

      const nlohmann::json r = nlohmann::json::parse(testing::read_file(report));
      EXPECT_EQ(r["outcome"], p.outcome);
      if (p.status != 0) {
        // The report's error is the sentence, without "Error: " and the line's end.
        EXPECT_EQ(r["error"], p.line.substr(7, p.line.size() - 8));
      }
    }
  }
}

TEST_F(PitchesAndRecording, AnAutomaticOffsetThatCannotReachThePitchesIsRefusedBeforeTheSearch) {
  // Another day.
  lists_.serve({{"907", pitch_list({"2024-04-09T21:10:03Z", "2024-04-09T21:10:04Z", "2024-04-09T21:10:05Z",
                                    "2024-04-09T21:10:06Z"})}});
  auto result = run_cli({path_text(game()), "-o", path_text(out_ / "auto"), "--game-pk", "907",
                         "--calibration-offset", "auto"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "Error: no pitch falls inside the recording at any calibration offset the search tries "
                        "(±6 h): it runs 2024-04-07 21:10:03 to 21:10:07 UTC (from " +
                            path_text(game() / "a.mp4") +
                            "'s creation time), the pitches 2024-04-09 21:10:03 to 21:10:07 UTC; check --game-pk, "
                            "--recording-start or --camera-clock\n");
  EXPECT_EQ(result.out.find("Calibration offset"), std::string::npos) << result.out;
}

TEST_F(PitchesAndRecording, AFileTheCameraNeverFinishedIsNamedWithItsCauseBeforeAnyCut) {
  const fs::path folder = out_ / "cut-short";
  fs::create_directories(folder);
  fs::copy_file(game() / "a.mp4", folder / "a.mp4");
  // The camera writes the index (moov) last: everything before it, and no more.
  testing::make_video(folder / "b.mp4", {.seconds = 2.0, .creation_time = "2024-04-07T17:10:07Z"});
  const std::string whole = testing::read_file(folder / "b.mp4");
  const std::size_t moov = whole.rfind("moov");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_GT(moov, whole.find("mdat")) << "the index must come after the pictures";
  fs::resize_file(folder / "b.mp4", moov - 4);
  lists_.serve({{"908", pitch_list({"2024-04-07T21:10:04Z"})}});

  auto result = run_cli({path_text(folder), "-o", path_text(out_ / "clips"), "--game-pk", "908"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "Error: " +
                            quote_escaped("probe of " + path_text(folder / "b.mp4") +
                                          ": ffprobe failed (code Some(1)): moov atom not found: the camera did not "
                                          "finish this file; leave it out of the folder, or repair it first") +
                            "\n");
  EXPECT_FALSE(fs::exists(out_ / "clips" / "inning_1"));
}

}  // namespace
}  // namespace tarnwick
