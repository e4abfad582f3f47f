// Whole runs of tarnwick_cli against the local stand-in of the clip-data
// service: the console lines, the camera clock, the clips' frames, files laid
// end to end or by their creation times, and the dry run's plan.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// The stand-in service is a Linux program (see cli_fixture.h).
#ifndef _WIN32

using testing::CliRun;

TEST_F(CliRun, CutsEveryPitchAgainstTheLocalService) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                         "--calibration-offset=-1"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  const std::string clips = path_text(dir_ / "clips");
  EXPECT_EQ(result.out,
            "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s\n"
            "Loaded 3 clips\n"
            "Sync offset: 0.000s (including calibration -1.000s)\n"
            "Clipping #0 p1 → seek 0.000s for 1.000s → " + clips + "/inning_1/0_Ostavio1_Ball_p1.mp4\n"
            "Saved " + clips + "/inning_1/0_Ostavio1_Ball_p1.mp4\n"
            "Clipping #1 p3 → seek 3.500s for 1.000s → " + clips + "/inning_2/1_Jr3_Foul-Bunt_p3.mp4\n"
            "Saved " + clips + "/inning_2/1_Jr3_Foul-Bunt_p3.mp4\n"
            "All done!\n");
  EXPECT_EQ(result.err, "Skipping p2: offset 16.000s out of range\n");
  EXPECT_TRUE(fs::exists(dir_ / "clips" / "inning_1" / "0_Ostavio1_Ball_p1.mp4"));
  EXPECT_TRUE(fs::exists(dir_ / "clips" / "inning_2" / "1_Jr3_Foul-Bunt_p3.mp4"));
}

TEST_F(CliRun, EverySpellingOfTheCameraClockMovesTheStart) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const std::string game = path_text(dir_ / "game");
  const std::string clips = path_text(dir_ / "clips");
  // The files were created at 17:10:03 on the camera's clock, in US daylight time.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{game, "-o", clips, "--game-pk", "999"}, "2024-04-07 21:10:03 UTC"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock", "eastern"}, "2024-04-07 21:10:03 UTC"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock", "central"},
       "2024-04-07 22:10:03 UTC\nCamera clock: central (UTC-05:00 at the recording start)"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock=mountain"},
       "2024-04-07 23:10:03 UTC\nCamera clock: mountain (UTC-06:00 at the recording start)"},
      {{"--camera-clock", "Pacific", game, "-o", clips, "--game-pk", "999"},
       "2024-04-08 00:10:03 UTC\nCamera clock: pacific (UTC-07:00 at the recording start)"},
      {{game, "-o", clips, "--camera-clock", "alaska", "--game-pk", "999"},
       "2024-04-08 01:10:03 UTC\nCamera clock: alaska (UTC-08:00 at the recording start)"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock", "arizona"},
       "2024-04-08 00:10:03 UTC\nCamera clock: arizona (UTC-07:00 at the recording start)"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock", "hawaii"},
       "2024-04-08 03:10:03 UTC\nCamera clock: hawaii (UTC-10:00 at the recording start)"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock=UTC"},
       "2024-04-07 17:10:03 UTC\nCamera clock: utc (UTC+00:00 at the recording start)"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock", "+09:00"},
       "2024-04-07 08:10:03 UTC\nCamera clock: +09:00 (UTC+09:00 at the recording start)"},
      {{game, "-o", clips, "--game-pk", "999", "--camera-clock=-03:30"},
       "2024-04-07 20:40:03 UTC\nCamera clock: -03:30 (UTC-03:30 at the recording start)"},
      {{game, "--camera-clock", "-03:30", "-o", clips, "--game-pk", "999"},
       "2024-04-07 20:40:03 UTC\nCamera clock: -03:30 (UTC-03:30 at the recording start)"},
  };
  for (const auto& [args, start] : cases) {
    auto result = run_cli(args);
    EXPECT_EQ(result.status.code, 1) << start;
    // The start line reads "... UTC (UTC), duration 8.000s"; the clock line follows it.
    const std::string first = start.substr(0, start.find('\n'));
    const std::string rest = start.find('\n') == std::string::npos ? "" : start.substr(start.find('\n'));
    EXPECT_EQ(result.out, "Video start: " + first + " (UTC), duration 8.000s" + rest + "\n");
    EXPECT_EQ(result.err, "Error: NotFound(999)\n");
  }
}

TEST_F(CliRun, CutsAPacificCamerasRecordingAtTheRightFrames) {
  // The pitch list was written against true time; the camera showed Pacific time.
  testing::write_file(dir_ / "pitches" / "747.json", R"json({"clips": [
      {"play_id": "q1", "batter_name": "Rúben Ostávio", "inning": 1, "pitch_number": 1,
       "pitch_result": "Ball", "start_time": "2024-04-08T00:10:04Z", "end_time": "2024-04-08T00:10:05Z"},
      {"play_id": "q2", "batter_name": "Dale Wendt Jr.", "inning": 2, "pitch_number": 3,
       "pitch_result": "Foul (Bunt)", "start_time": "2024-04-08T00:10:06.500Z", "end_time": "2024-04-08T00:10:08Z"}
    ]})json");
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "747",
                         "--camera-clock", "pacific"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  const fs::path first = dir_ / "clips" / "inning_1" / "0_Ostavio1_Ball_q1.mp4";
  const fs::path spanning = dir_ / "clips" / "inning_2" / "1_Jr3_Foul-Bunt_q2.mp4";
  EXPECT_EQ(result.out,
            "Video start: 2024-04-08 00:10:03 UTC (UTC), duration 8.000s\n"
            "Camera clock: pacific (UTC-07:00 at the recording start)\n"
            "Loaded 2 clips\n"
            "Sync offset: 1.000s (including calibration +0.000s)\n"
            "Clipping #0 q1 → seek 1.000s for 1.000s → " + first.string() + "\n"
            "Saved " + first.string() + "\n"
            "Clipping #1 q2 → seek 3.500s for 1.500s → " + spanning.string() + "\n"
            "Saved " + spanning.string() + "\n"
            "All done!\n");
  EXPECT_EQ(result.err, "");

  // Ten frames a second, every one a key frame: each clip is exactly the
  // recording's frames from its seek position on.
  std::vector<std::string> timeline = testing::frame_hashes(dir_ / "game" / "part1.mp4");
  const std::vector<std::string> second = testing::frame_hashes(dir_ / "game" / "part2.mp4");
  timeline.insert(timeline.end(), second.begin(), second.end());
  ASSERT_EQ(timeline.size(), 80u);
  EXPECT_EQ(testing::frame_hashes(first), std::vector<std::string>(timeline.begin() + 10, timeline.begin() + 20));
  EXPECT_EQ(testing::frame_hashes(spanning), std::vector<std::string>(timeline.begin() + 35, timeline.begin() + 50));
}

TEST_F(CliRun, ChaptersWithEqualOrContiguousCreationTimesGiveNoWarning) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  // SetUp's chapters are contiguous; these all carry the first one's creation time.
  fs::create_directories(dir_ / "same");
  testing::make_video(dir_ / "same" / "part1.mp4", {.seconds = 4.0});
  testing::make_video(dir_ / "same" / "part2.mp4", {.seconds = 4.0, .picture_start = 4.0});
  for (const char* game : {"game", "same"}) {
    auto result = run_cli({path_text(dir_ / game), "-o", path_text(dir_ / "clips"), "--game-pk", "746"});
    EXPECT_EQ(result.status.code, 1) << game;
    EXPECT_EQ(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s\n") << game;
    EXPECT_EQ(result.err, "Error: NotFound(746)\n") << game;
  }
  // By creation times, chapters that lie over each other cannot be laid.
  auto result = run_cli({path_text(dir_ / "same"), "-o", path_text(dir_ / "clips"), "--game-pk", "746",
                         "--timeline", "creation-times"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "Error: \"" + path_text(dir_ / "same" / "part2.mp4") + " starts 4.000s before " +
                            path_text(dir_ / "same" / "part1.mp4") +
                            " ends, by their creation times; files that overlap cannot be laid by their creation "
                            "times\"\n");
}

// A camera stopped twice: 17:10:03 for 3 s, 17:10:10 for 3 s, 17:10:16 for 3 s.
// Each file's pictures begin where the wall clock stood when it was started.
class CliGappedRun : public CliRun {
 protected:
  void SetUp() override {
    CliRun::SetUp();
    files_ = {dir_ / "gapped" / "a.mp4", dir_ / "gapped" / "b.mp4", dir_ / "gapped" / "c.mp4"};
    fs::create_directories(dir_ / "gapped");
    testing::make_video(files_[0], {.seconds = 3.0, .creation_time = "2024-04-07T17:10:03Z"});
    testing::make_video(files_[1], {.seconds = 3.0, .picture_start = 7.0, .creation_time = "2024-04-07T17:10:10Z"});
    testing::make_video(files_[2], {.seconds = 3.0, .picture_start = 13.0, .creation_time = "2024-04-07T17:10:16Z"});
    // Seconds after 21:10:03 UTC: q1 in the first file, q4 in the first gap,
    // q2 in the second file, q5 running into the second gap, q3 in the third file.
    testing::write_file(dir_ / "pitches" / "750.json", R"json({"clips": [
      {"play_id": "q1", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
       "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
      {"play_id": "q2", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
       "start_time": "2024-04-07T21:10:11Z", "end_time": "2024-04-07T21:10:12Z"},
      {"play_id": "q3", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
       "start_time": "2024-04-07T21:10:17.500Z", "end_time": "2024-04-07T21:10:18.500Z"},
      {"play_id": "q4", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
       "start_time": "2024-04-07T21:10:08Z", "end_time": "2024-04-07T21:10:09Z"},
      {"play_id": "q5", "batter_name": "Ana Cruz", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
       "start_time": "2024-04-07T21:10:12.500Z", "end_time": "2024-04-07T21:10:14Z"}
    ]})json");
  }

  CapturedOutput run(const std::string& output, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{path_text(dir_ / "gapped"), "-o", path_text(dir_ / output), "--game-pk", "750"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_cli(args);
  }

  /// The frames of file `file` from `first` on, `count` of them (ten a second).
  std::vector<std::string> frames(std::size_t file, std::size_t first, std::size_t count) {
    const std::vector<std::string> all = testing::frame_hashes(files_[file]);
    EXPECT_EQ(all.size(), 30u);
    if (first + count > all.size()) return {};
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                    all.begin() + static_cast<std::ptrdiff_t>(first + count));
  }

  std::string clip(const std::string& output, int number, const std::string& play_id) {
    return path_text(dir_ / output / "inning_1" / (std::to_string(number) + "_Cruz1_Ball_" + play_id + ".mp4"));
  }

  std::vector<fs::path> files_;
};

TEST_F(CliGappedRun, ByCreationTimesEveryClipShowsItsPitch) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run("clips", {"--timeline", "creation-times", "--report", path_text(dir_ / "report.json")});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 9.000s\n"
            "Loaded 5 clips\n"
            "Sync offset: 1.000s (including calibration +0.000s)\n"
            "Clipping #0 q1 → seek 1.000s for 1.000s → " + clip("clips", 0, "q1") + "\n"
            "Saved " + clip("clips", 0, "q1") + "\n"
            "Clipping #1 q2 → seek 8.000s for 1.000s → " + clip("clips", 1, "q2") + "\n"
            "Saved " + clip("clips", 1, "q2") + "\n"
            "Clipping #2 q3 → seek 14.500s for 1.000s → " + clip("clips", 2, "q3") + "\n"
            "Saved " + clip("clips", 2, "q3") + "\n"
            "Clipping #3 q5 → seek 9.500s for 0.500s → " + clip("clips", 3, "q5") + "\n"
            "Saved " + clip("clips", 3, "q5") + "\n"
            "All done!\n");
  const std::string skip = "offset 5.000s falls in a gap between " + path_text(files_[0]) + " and " +
                           path_text(files_[1]);
  EXPECT_EQ(result.err, "Skipping q4: " + skip + "\n");

  // Each clip holds the pictures the wall clock showed during its pitch.
  EXPECT_EQ(testing::frame_hashes(clip("clips", 0, "q1")), frames(0, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 1, "q2")), frames(1, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 2, "q3")), frames(2, 15, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 3, "q5")), frames(1, 25, 5));

  const auto report = nlohmann::json::parse(testing::read_file(dir_ / "report.json"));
  const auto& q4 = report["pitches"][3];
  EXPECT_EQ(q4["outcome"], "skipped");
  EXPECT_EQ(q4["reason"], skip);
  const auto& q2 = report["pitches"][1];
  EXPECT_EQ(q2["seek"], 8.0);
  EXPECT_EQ(q2["sources"], nlohmann::json::array({path_text(files_[1])}));
}

TEST_F(CliGappedRun, EndToEndWarnsOfEveryGapAndIsOffByThem) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run("clips");
  EXPECT_EQ(result.status.code, 0) << result.err;
  // The lines of a run over contiguous files: the gaps change nothing but the warnings.
  EXPECT_EQ(result.out,
            "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 9.000s\n"
            "Loaded 5 clips\n"
            "Sync offset: 1.000s (including calibration +0.000s)\n"
            "Clipping #0 q1 → seek 1.000s for 1.000s → " + clip("clips", 0, "q1") + "\n"
            "Saved " + clip("clips", 0, "q1") + "\n"
            "Clipping #1 q2 → seek 8.000s for 1.000s → " + clip("clips", 1, "q2") + "\n"
            "Saved " + clip("clips", 1, "q2") + "\n"
            "Clipping #2 q4 → seek 5.000s for 1.000s → " + clip("clips", 2, "q4") + "\n"
            "Saved " + clip("clips", 2, "q4") + "\n"
            "All done!\n");
  const auto warning = [&](std::size_t file, const char* gap) {
    return "Warning: " + path_text(files_[file]) + " starts " + gap + "s after " + path_text(files_[file - 1]) +
           " ends, by their creation times; the run lays them end to end (--timeline creation-times lays each "
           "file at its own start)\n";
  };
  EXPECT_EQ(result.err, warning(1, "4.000") + warning(2, "3.000") +
                            "Skipping q3: offset 14.500s out of range\n"
                            "Skipping q5: offset 9.500s out of range\n");

  // Laid end to end, q2 comes from the third file, 7 s of gaps later than its
  // pitch; the pitch in the first gap gets pictures of the second file.
  EXPECT_EQ(testing::frame_hashes(clip("clips", 0, "q1")), frames(0, 10, 10));
  EXPECT_NE(testing::frame_hashes(clip("clips", 1, "q2")), frames(1, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 1, "q2")), frames(2, 20, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 2, "q4")), frames(1, 20, 10));
}

TEST_F(CliRun, KeysOnStandardInputNeverReachFfmpeg) {
  // ffmpeg stops cutting at a q on its input; the run's own input is full of them.
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_captured("sh", {"-c", "yes q | exec \"$0\" \"$@\"", TARNWICK_CLI_PATH, path_text(dir_ / "game"),
                                    "-o", path_text(dir_ / "clips"), "--game-pk", "745"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status.code, 0) << result->err;
  for (const char* clip : {"inning_1/0_Ostavio1_Ball_p1.mp4", "inning_2/1_Jr3_Foul-Bunt_p3.mp4"}) {
    const std::string duration = testing::run_tool(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path_text(dir_ / "clips" / clip)});
    EXPECT_NEAR(std::stod(duration), 1.0, 0.15) << clip;
  }
}

TEST_F(CliRun, DryRunPrintsThePlanAndCreatesNothing) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = dir_ / "plan.json";
  auto real = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                       "--calibration-offset=-1"});
  auto dry = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                      "--calibration-offset=-1", "--dry-run", "--report", report.string()});
  fs::remove_all(dir_ / "clips");
  auto dry_elsewhere = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "plan" / "clips"), "--game-pk",
                                "745", "--calibration-offset=-1", "--dry-run"});

  EXPECT_EQ(dry.status.code, 0) << dry.err;
  std::string expected;
  std::istringstream lines(real.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Saved ")) expected += line + "\n";
  }
  EXPECT_EQ(dry.out, expected + "Dry run: 2 clips planned, 1 skipped\n");
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(dry_elsewhere.status.code, 0) << dry_elsewhere.err;
  EXPECT_FALSE(fs::exists(dir_ / "plan"));

  const nlohmann::json written = nlohmann::json::parse(testing::read_file(report));
  EXPECT_EQ(written["dry_run"], true);
  std::vector<std::string> outcomes;
  for (const auto& pitch : written["pitches"]) outcomes.push_back(pitch["outcome"]);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"planned", "skipped", "planned"}));
  EXPECT_EQ(written["pitches"][2]["clip"], "inning_2/1_Jr3_Foul-Bunt_p3.mp4");
}

#endif  // _WIN32

}  // namespace
}  // namespace tarnwick
