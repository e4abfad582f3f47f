// A run stopped part-way and run again with --resume: tarnwick_cli as a real
// process against the loopback service, cutting with real ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <signal.h>

#include "cli/cli_run.h"
#include "support/run_folder.h"
#include "support/background_process.h"
#include "support/env.h"
#include "support/loopback_service.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"
#endif

namespace tarnwick {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  bool operator==(const FileState&) const = default;
};

/// Every file under `folder`, by its path relative to it.
std::map<std::string, FileState> files_under(const fs::path& folder) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = path_text(fs::relative(entry.path(), folder));
    if (testing::beside_the_clips(name)) continue;
    files[name] = {testing::read_file(entry.path()), fs::last_write_time(entry.path())};
  }
  return files;
}

std::vector<std::string> names_of(const std::map<std::string, FileState>& files) {
  std::vector<std::string> names;
  for (const auto& [name, state] : files) names.push_back(name);
  return names;
}

// The five pitches' clips when every one is cut once, numbered in list order.
const std::vector<std::string> kEveryClip{"inning_1/0_Doe1_Ball_p1.mp4", "inning_1/1_Doe2_Ball_p2.mp4",
                                          "inning_2/2_Doe3_Ball_p3.mp4", "inning_2/3_Doe4_Ball_p4.mp4",
                                          "inning_3/4_Doe5_Ball_p5.mp4"};

std::string real_ffmpeg() { return testing::run_tool("sh", {"-c", "command -v ffmpeg | tr -d '\\n'"}); }

// Five pitches over one 8 s recording, in three innings.
class CliResume : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "game");
    testing::make_video(dir_ / "game" / "game.mp4", {.seconds = 8.0, .creation_time = "2024-04-07T17:10:03Z"});
    std::string clips;
    const char* starts[] = {"04", "05.5", "07", "08.5", "10"};
    for (int i = 0; i < 5; ++i) {
      if (i > 0) clips += ",";
      clips += fmt::format(R"({{"play_id": "p{}", "batter_name": "Ann Doe", "inning": {}, "pitch_number": {},
        "pitch_result": "Ball", "start_time": "2024-04-07T21:10:{}Z", "end_time": "2024-04-07T21:10:{}Z"}})",
                           i + 1, i / 2 + 1, i + 1, starts[i], i == 4 ? "11" : starts[i + 1]);
    }
    testing::write_file(dir_ / "pitches" / "745.json", "{\"clips\": [" + clips + "]}");
    service_.emplace(dir_ / "pitches");
    tools_ = dir_ / "tools";
  }

  /// ffmpeg for the clip of play `play`: these shell lines; every other clip real ffmpeg.
  void break_ffmpeg_for(const std::string& play, const std::string& lines) {
    testing::write_script(tools_ / "ffmpeg", "for last; do :; done\n"
                                             "case \"$last\" in *_" + play + ".partial.mp4) ;; *) exec '" +
                                                 real_ffmpeg() + "' \"$@\";; esac\n" + lines);
    fs::create_symlink(testing::run_tool("sh", {"-c", "command -v ffprobe | tr -d '\\n'"}), tools_ / "ffprobe");
  }

  std::vector<std::string> args(std::vector<std::string> more = {}, const std::string& offset = "-1") const {
    std::vector<std::string> all{path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                                 "--calibration-offset=" + offset};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  /// Runs tarnwick_cli until its cut of p3 has written half a file and hangs
  /// there, as ffmpeg does on a stalled disk, then kills it outright: nothing
  /// cleans up.
  void kill_at_third_cut(const std::vector<std::string>& run_args) {
    break_ffmpeg_for("p3", "printf '\\000\\000\\000\\100mdat' > \"$last\"\n"
                           "echo $$ > '" + path_text(dir_ / "hanging.pid.part") + "'\n"
                           "mv '" + path_text(dir_ / "hanging.pid.part") + "' '" + path_text(dir_ / "hanging.pid") +
                           "'\n"
                           "exec sleep 60\n");
    const fs::path log = dir_ / "killed-run.log";
    fs::remove(log);
    testing::BackgroundProcess cli(TARNWICK_CLI_PATH, run_args,
                                   {{"TARNWICK_API_URL", service_->url()}, {"FFMPEG_PATH", tools_.string()}}, log);
    // The kill comes once p3 hangs and the two clips before it are reported
    // whole: with more than one job they may still be cutting when p3 starts.
    const auto ready = [&] {
      const std::string printed = testing::read_file(log);
      return fs::exists(dir_ / "hanging.pid") && printed.find("Saved " + clip(0, 1, 1)) != std::string::npos &&
             printed.find("Saved " + clip(1, 2, 1)) != std::string::npos;
    };
    ASSERT_TRUE(testing::wait_until(ready)) << testing::read_file(log);
    cli.send_signal(SIGKILL);
    ASSERT_TRUE(cli.wait_for(std::chrono::seconds(10)));
    ::kill(std::stoi(testing::read_file(dir_ / "hanging.pid")), SIGKILL);
  }

  std::string clip(int k, int play, int inning) const {
    return path_text(dir_ / "clips" / fmt::format("inning_{}", inning) / fmt::format("{}_Doe{}_Ball_p{}.mp4", k, play, play));
  }

  TempDir dir_;
  std::optional<testing::LoopbackService> service_;
  fs::path tools_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

TEST_F(CliResume, AKilledRunResumedLeavesEveryClipOnceAndKeepsWhatWasCut) {
  // One job, so that the first two clips are whole when the third hangs: with
  // two, the second could still be cutting when the kill came on a busy
  // machine, or the fourth already whole.
  ASSERT_NO_FATAL_FAILURE(kill_at_third_cut(args({"--jobs", "1"})));
  const auto before = files_under(dir_ / "clips");
  ASSERT_TRUE(before.contains("inning_1/0_Doe1_Ball_p1.mp4") && before.contains("inning_1/1_Doe2_Ball_p2.mp4"))
      << fmt::format("{}", fmt::join(names_of(before), " "));
  ASSERT_TRUE(before.contains("inning_2/2_Doe3_Ball_p3.partial.mp4"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a rewritten file would show a later time

  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = dir_ / "report.json";
  auto resumed = run_cli(args({"--resume", "--jobs", "2", "--report", path_text(report)}));
  EXPECT_EQ(resumed.status.code, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Keeping " + clip(0, 1, 1) + ": cut by an earlier run\n"
                             "Keeping " + clip(1, 2, 1) + ": cut by an earlier run\n"
                             "Clipping #2 p3"),
            std::string::npos)
      << resumed.out;

  const auto after = files_under(dir_ / "clips");
  EXPECT_EQ(names_of(after), kEveryClip);
  for (const char* kept : {"inning_1/0_Doe1_Ball_p1.mp4", "inning_1/1_Doe2_Ball_p2.mp4"}) {
    EXPECT_TRUE(after.at(kept) == before.at(kept)) << kept << " was written again";
  }
  const auto written = nlohmann::json::parse(testing::read_file(report));
  std::vector<std::string> outcomes;
  for (const auto& pitch : written["pitches"]) outcomes.push_back(pitch["outcome"]);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"kept", "kept", "saved", "saved", "saved"}));
}

TEST_F(CliResume, ClipsCutBeforeTheSettingsChangedAreCutAgain) {
  // A cuts every pitch at -1 s. B cuts at 0 s without --resume and is killed
  // after two clips, so the folder stores B's settings while three of A's
  // clips are still there. A resumed run at 0 s matches what is stored: it
  // keeps B's two clips and cuts A's three again.
  {
    ScopedEnv api("TARNWICK_API_URL", service_->url());
    auto a = run_cli(args());
    ASSERT_EQ(a.status.code, 0) << a.err;
  }
  const auto cut_by_a = files_under(dir_ / "clips");
  ASSERT_EQ(names_of(cut_by_a), kEveryClip);
  ASSERT_NO_FATAL_FAILURE(kill_at_third_cut(args({}, "0")));
  const auto cut_by_b = files_under(dir_ / "clips");
  for (const char* name : {"inning_1/0_Doe1_Ball_p1.mp4", "inning_1/1_Doe2_Ball_p2.mp4"}) {
    ASSERT_FALSE(cut_by_b.at(name) == cut_by_a.at(name)) << name << " was not cut by B";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a rewritten file would show a later time

  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = dir_ / "report.json";
  auto c = run_cli(args({"--resume", "--report", path_text(report)}, "0"));
  EXPECT_EQ(c.status.code, 0) << c.err;
  EXPECT_NE(c.out.find("Keeping " + clip(0, 1, 1) + ": cut by an earlier run\n"
                       "Keeping " + clip(1, 2, 1) + ": cut by an earlier run\n"
                       "Clipping #2 p3"),
            std::string::npos)
      << c.out;
  const auto after = files_under(dir_ / "clips");
  EXPECT_EQ(names_of(after), kEveryClip);
  for (const std::string& name : kEveryClip) {
    if (name.starts_with("inning_1/")) {
      EXPECT_TRUE(after.at(name) == cut_by_b.at(name)) << name << " was written again";
    } else {
      EXPECT_GT(after.at(name).modified, cut_by_a.at(name).modified) << name << " is still A's";
    }
  }
  const auto written = nlohmann::json::parse(testing::read_file(report));
  std::vector<std::string> outcomes;
  for (const auto& pitch : written["pitches"]) outcomes.push_back(pitch["outcome"]);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"kept", "kept", "saved", "saved", "saved"}));
}

TEST_F(CliResume, AClipWhoseNumberMovedIsRenamed) {
  // The first run cannot cut p1, so p2 and p3 come out one number lower than
  // a run that cuts every pitch numbers them.
  break_ffmpeg_for("p1", "exit 1\n");
  {
    ScopedEnv api("TARNWICK_API_URL", service_->url());
    ScopedEnv tools("FFMPEG_PATH", tools_.string());
    auto first = run_cli(args());
    ASSERT_EQ(first.status.code, 0) << first.err;
  }
  const auto before = files_under(dir_ / "clips");
  ASSERT_TRUE(before.contains("inning_1/0_Doe2_Ball_p2.mp4")) << fmt::format("{}", fmt::join(names_of(before), " "));

  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto resumed = run_cli(args({"--resume"}));
  EXPECT_EQ(resumed.status.code, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Saved " + clip(0, 1, 1) + "\nKeeping " + clip(1, 2, 1) + ": cut by an earlier run\n"),
            std::string::npos)
      << resumed.out;
  const auto after = files_under(dir_ / "clips");
  EXPECT_EQ(names_of(after), kEveryClip);
  EXPECT_EQ(after.at("inning_1/1_Doe2_Ball_p2.mp4").bytes, before.at("inning_1/0_Doe2_Ball_p2.mp4").bytes);
  EXPECT_EQ(after.at("inning_3/4_Doe5_Ball_p5.mp4").bytes, before.at("inning_3/3_Doe5_Ball_p5.mp4").bytes);
}

TEST_F(CliResume, ALockedFolderOrOtherSettingsAreRefusedBeforeAnyCut) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path clips = dir_ / "clips";
  fs::create_directories(clips);
  {
    auto held = take_file_lock(clips / ".tarnwick.lock");
    ASSERT_TRUE(held) << held.error().display();
    auto refused = run_cli(args());
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_EQ(refused.err, "Error: \"Another run is writing into " + path_text(clips) + ": " +
                               path_text(clips / ".tarnwick.lock") + " is held by " + lock_holder_text() + "\"\n");
    EXPECT_TRUE(files_under(clips).empty());
    // A dry run writes nothing, so it needs no lock.
    EXPECT_EQ(run_cli(args({"--dry-run"})).status.code, 0);
  }
  // A lock let go of, here by its holder ending, is free again.
  ASSERT_EQ(run_cli(args()).status.code, 0);
  const auto cut = files_under(clips);
  EXPECT_EQ(cut.size(), 5u);

  auto moved = run_cli({path_text(dir_ / "game"), "-o", path_text(clips), "--game-pk", "745", "--resume",
                        "--calibration-offset=0", "--camera-clock", "utc"});
  EXPECT_EQ(moved.status.code, 1);
  EXPECT_NE(moved.err.find("Error: \"Cannot resume: the clips in " + path_text(clips) +
                           " were cut with other settings (calibration offset: -1.000s before, 0.000s now; "
                           "camera clock: eastern before, utc now); run without --resume"),
            std::string::npos)
      << moved.err;
  EXPECT_EQ(moved.out.find("Clipping"), std::string::npos);
  EXPECT_TRUE(files_under(clips) == cut);
  // A dry run's plan would not hold either.
  auto planned = run_cli({path_text(dir_ / "game"), "-o", path_text(clips), "--game-pk", "745", "--resume",
                          "--dry-run", "--calibration-offset=0"});
  EXPECT_EQ(planned.status.code, 1);
  EXPECT_NE(planned.err.find("calibration offset: -1.000s before, 0.000s now"), std::string::npos) << planned.err;
}

#endif

}  // namespace
}  // namespace tarnwick
