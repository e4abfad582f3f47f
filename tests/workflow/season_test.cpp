// The season workflow as users run it: real Snakemake over a manifest of three
// generated games, tarnwick_cli cutting against the loopback service, on this
// machine and on a one-node Slurm cluster through the profile.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/background_process.h"
#include "support/env.h"
#include "support/game_maker.h"
#include "support/loopback_service.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/media/mp4_check.h"
#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

const fs::path kSnakefile = fs::path(TARNWICK_SOURCE_DIR) / "workflow" / "Snakefile";
const fs::path kProfile = fs::path(TARNWICK_SOURCE_DIR) / "workflow" / "profiles" / "slurm";
const fs::path kLocalSlurm = fs::path(TARNWICK_SOURCE_DIR) / "scripts" / "lib" / "local-slurm";

// Game 910 has a camera clock 42.3 s off, found by auto; game 911 is cut at
// the offset its row gives; the service has no pitch list for game 912.
constexpr const char* kManifest =
    "game_pk,source,output,calibration_offset,camera_clock\n"
    "910,../games/auto,clips/auto,,\n"
    "911,../games/given/game.mp4,clips/given,-1,eastern\n"
    "912,../games/given/game.mp4,clips/missing,0,\n";

/// Every clip under `folder` with the hashes of its frames; anything else a
/// run leaves there (a half-written clip) shows up under its own name.
std::map<std::string, std::vector<std::string>> clips_under(const fs::path& folder) {
  std::map<std::string, std::vector<std::string>> clips;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = path_text(fs::relative(entry.path(), folder));
    if (name.ends_with(".mp4")) clips[name] = testing::frame_hashes(entry.path());
  }
  return clips;
}

/// For each game under `clips` that a stopped run left unfinished, how many of
/// its clips are whole: a run again has to keep every one of them. Counted once
/// no run holds the game's folder, so no cut still ending adds one later.
std::map<std::string, std::size_t> whole_clips_of_unfinished_games(const fs::path& clips) {
  std::map<std::string, std::size_t> whole;
  for (const auto& game : fs::directory_iterator(clips)) {
    if (!game.is_directory() || fs::exists(game.path() / ".tarnwick-done")) continue;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!take_file_lock(game.path() / ".tarnwick.lock") && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(100ms);
    }
    std::size_t& count = whole[path_text(game.path().filename())];
    for (const auto& entry : fs::recursive_directory_iterator(game.path())) {
      const std::string name = path_text(entry.path().filename());
      if (name.ends_with(".mp4") && !name.ends_with(".partial.mp4") && is_whole_mp4(entry.path())) ++count;
    }
  }
  return whole;
}

/// The clips a game's own report says its run kept.
std::size_t kept_by_report(const fs::path& game) {
  const fs::path report = game / "tarnwick-report.json";
  if (!fs::exists(report)) return 0;
  const auto document = nlohmann::json::parse(testing::read_file(report));
  std::size_t kept = 0;
  for (const auto& pitch : document["pitches"]) {
    kept += pitch["outcome"] == "kept";
  }
  return kept;
}

/// After a stop that left `whole` clips of the games it did not finish, a run
/// again keeps exactly those.
void expect_kept(const fs::path& clips, const std::map<std::string, std::size_t>& whole) {
  for (const auto& [game, count] : whole) EXPECT_EQ(kept_by_report(clips / game), count) << game;
}

class Season : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    auto game = testing::make_game(*dir_ / "games" / "auto", {.seed = 31, .seconds = 240.0, .gap_min = 12.0,
                                                                .gap_max = 20.0, .clock_error = 42.3});
    ASSERT_TRUE(game) << game.error().display();
    testing::write_file(*dir_ / "pitches" / "910.json", game->clips_json);
    fs::create_directories(*dir_ / "games" / "given");
    testing::make_video(*dir_ / "games" / "given" / "game.mp4",
                        {.seconds = 8.0, .creation_time = "2024-04-07T17:10:03Z"});
    testing::write_file(*dir_ / "pitches" / "911.json", R"({"clips": [
      {"play_id": "g1", "batter_name": "Ann Doe", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
       "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
      {"play_id": "g2", "batter_name": "Bo Roe", "inning": 2, "pitch_number": 1, "pitch_result": "Strike",
       "start_time": "2024-04-07T21:10:07.5Z", "end_time": "2024-04-07T21:10:09Z"}]})");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { service_.emplace(*dir_ / "pitches"); }

  /// A folder beside the games holding the manifest; its clips go under it.
  static fs::path season_folder(const std::string& name, const std::string& manifest = kManifest) {
    const fs::path folder = *dir_ / name;
    fs::remove_all(folder);
    testing::write_file(folder / "season.csv", manifest);
    return folder;
  }

  std::vector<std::string> snakemake_args(const fs::path& folder, std::vector<std::string> more) const {
    std::vector<std::string> args{"snakemake", "-s", path_text(kSnakefile), "-d", path_text(folder), "--config",
                                  "manifest=" + path_text(folder / "season.csv"),
                                  std::string("tarnwick_cli=") + TARNWICK_CLI_PATH};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  CapturedOutput snakemake(const fs::path& folder, std::vector<std::string> more) const {
    const std::vector<std::string> args = snakemake_args(folder, std::move(more));
    ScopedEnv api("TARNWICK_API_URL", service_->url());
    auto result = run_captured(args.front(), {args.begin() + 1, args.end()});
    EXPECT_TRUE(result) << result.error().display();
    return result ? *result : CapturedOutput{};
  }

  /// Starts Snakemake in a process group of its own, with each cut slowed
  /// down so that a stop lands in the middle of one.
  std::unique_ptr<testing::BackgroundProcess> slow_snakemake(const fs::path& folder, std::vector<std::string> more,
                                                             const fs::path& log) const {
    const fs::path tools = folder / "slow-tools";
    const std::string ffmpeg = testing::run_tool("sh", {"-c", "command -v ffmpeg | tr -d '\\n'"});
    testing::write_script(tools / "ffmpeg", "sleep 0.4\nexec '" + ffmpeg + "' \"$@\"\n");
    fs::create_symlink(testing::run_tool("sh", {"-c", "command -v ffprobe | tr -d '\\n'"}), tools / "ffprobe");
    std::vector<std::string> args = snakemake_args(folder, std::move(more));
    return std::make_unique<testing::BackgroundProcess>(
        "setsid", args, std::map<std::string, std::string>{{"TARNWICK_API_URL", service_->url()},
                                                           {"FFMPEG_PATH", tools.string()}},
        log);
  }

  /// Waits until `folder` holds a clip, the run well under way.
  static bool wait_for_a_clip(const fs::path& folder, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < give_up) {
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
           it.increment(error)) {
        if (it->path().extension() == ".mp4" && !it->path().string().ends_with(".partial.mp4")) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  /// The season report as the manifest's three games make it. After a run
  /// that was stopped and run again, some clips count as kept, not saved.
  static void expect_season_report(const fs::path& folder, const std::string& output, bool resumed = false) {
    const std::string report = testing::read_file(folder / "season-report.csv");
    const auto lines = [&] {
      std::vector<std::string> split;
      std::size_t at = 0;
      for (std::size_t end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = report.substr(at, end - at);
        if (line.ends_with('\r')) line.pop_back();  // RFC 4180 rows end in CR LF
        split.push_back(std::move(line));
      }
      return split;
    }();
    ASSERT_EQ(lines.size(), 4u) << report << output;
    EXPECT_EQ(lines[0], "game_pk,source,output,status,why,saved,kept,skipped,failed,calibration_offset,strength");
    // Found within a tenth of a second, at a strength with one decimal.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(910,\.\./games/auto,clips/auto,done,,\d+,\d+,\d+,0,42\.[234]00,\d+\.\d)")))
        << lines[1];
    std::smatch given;
    ASSERT_TRUE(std::regex_match(lines[2], given,
                                 std::regex(R"(911,\.\./games/given/game\.mp4,clips/given,done,,(\d),(\d),0,0,-1\.000,)")))
        << lines[2] << output;
    EXPECT_EQ(std::stoi(given[1]) + std::stoi(given[2]), 2) << lines[2];
    if (!resumed) {
      EXPECT_EQ(given[2], "0") << lines[2];
    }
    EXPECT_TRUE(lines[3].starts_with("912,../games/given/game.mp4,clips/missing,failed,")) << lines[3];
    EXPECT_NE(lines[3].find("We could not find clips for Game PK 912"), std::string::npos) << lines[3];
  }

  static inline TempDir* dir_ = nullptr;
  std::optional<testing::LoopbackService> service_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

TEST_F(Season, RunsEveryGameAndReportsTheFailedOneWithoutStoppingTheOthers) {
  const fs::path season = season_folder("local");
  auto first = snakemake(season, {"-j", "2", "--keep-going", "--rerun-incomplete"});
  EXPECT_NE(first.status.code, 0) << "a failed game fails the workflow";
  expect_season_report(season, first.out + first.err);
  const auto clips = clips_under(season / "clips");
  EXPECT_TRUE(clips.contains("given/inning_1/0_Doe1_Ball_g1.mp4")) << first.err;
  EXPECT_TRUE(clips.contains("given/inning_2/1_Roe1_Strike_g2.mp4"));
  std::size_t auto_clips = 0;
  for (const auto& [name, frames] : clips) auto_clips += name.starts_with("auto/");
  EXPECT_GE(auto_clips, 8u);
  // Each game's Sportscode timeline beside its clips.
  for (const char* game : {"given", "auto"}) {
    const std::string xml = testing::read_file(season / "clips" / game / "timeline.xml");
    EXPECT_NE(xml.find("<ALL_INSTANCES>"), std::string::npos) << game;
  }
  EXPECT_FALSE(fs::exists(season / "clips" / "missing" / ".tarnwick-done"));
  EXPECT_TRUE(fs::exists(season / "clips" / "missing" / "tarnwick-log.txt"));

  // Run again: only the failed game runs, and it fails the same way.
  auto again = snakemake(season, {"-j", "2", "--keep-going", "--rerun-incomplete"});
  EXPECT_NE(again.status.code, 0);
  EXPECT_TRUE(std::regex_search(again.err, std::regex(R"(\ngame +1 )"))) << again.err;
  EXPECT_EQ(clips_under(season / "clips"), clips);
  expect_season_report(season, again.out + again.err);

  // A stop mid-cut, then a run again, gives the same clips, none twice or half.
  const fs::path stopped = season_folder("stopped");
  {
    auto running = slow_snakemake(stopped, {"-j", "2", "--keep-going", "--rerun-incomplete"}, stopped / "run.log");
    ASSERT_TRUE(wait_for_a_clip(stopped / "clips" / "auto", 120s)) << testing::read_file(stopped / "run.log");
    ::kill(-running->pid(), SIGINT);
    ASSERT_TRUE(running->wait_for(60s)) << testing::read_file(stopped / "run.log");
  }
  EXPECT_NE(clips_under(stopped / "clips").size(), clips.size()) << "the stop came too late to test anything";
  const auto whole = whole_clips_of_unfinished_games(stopped / "clips");
  ASSERT_TRUE(whole.contains("auto")) << "the stop came after the auto game had finished";
  ASSERT_GE(whole.at("auto"), 1u) << "the stop came before the auto game had a whole clip";
  auto resumed = snakemake(stopped, {"-j", "2", "--keep-going", "--rerun-incomplete"});
  EXPECT_EQ(clips_under(stopped / "clips"), clips) << resumed.err;
  expect_kept(stopped / "clips", whole);
  expect_season_report(stopped, resumed.out + resumed.err, true);
}

struct BadManifest {
  std::string text;
  std::string error;
};

TEST(SeasonManifest, AMalformedManifestIsRefusedBeforeAnyGameRuns) {
  const BadManifest cases[] = {
      {"game_pk,source\n1,a.mp4\n", "Error: season.csv line 1: the column output is missing"},
      {"game_pk,source,output\n1,a.mp4,one\nx1,a.mp4,two\n",
       "Error: season.csv line 3, column game_pk: 'x1' is not a Game PK (a whole number from 0 to 4294967295)"},
      {"game_pk,source,output,camera_clock\n1,a.mp4,one,martian\n",
       "Error: season.csv line 2, column camera_clock: 'martian' is not a camera clock"},
      {"game_pk,source,output,calibration_offset\n1,a.mp4,one,soon\n",
       "Error: season.csv line 2, column calibration_offset: 'soon' is neither a number of seconds nor auto"},
      {"game_pk,source,output\n1,a.mp4,one\n2,b.mp4,./one\n",
       "Error: season.csv line 3, column output: ./one is also the output of line 2"},
      {"game_pk,source,output,angle\n1,a.mp4,one,left\n", "Error: season.csv line 1: unknown column 'angle'"},
  };
  for (const BadManifest& bad : cases) {
    SCOPED_TRACE(bad.text);
    TempDir dir;
    const fs::path season = dir.path();
    testing::write_file(season / "season.csv", bad.text);
    auto refused = run_captured("snakemake", {"-s", path_text(kSnakefile), "-d", path_text(season), "--config",
                                              "manifest=" + path_text(season / "season.csv"), "-j", "1"});
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->status.code, 0);
    EXPECT_NE(refused->err.find(bad.error), std::string::npos) << refused->err;
    EXPECT_FALSE(fs::exists(season / "one"));
    EXPECT_FALSE(fs::exists(season / "season-report.csv"));
  }
}

TEST_F(Season, RunsOnASlurmClusterThroughTheProfile) {
  if (::geteuid() != 0) GTEST_SKIP() << "the local Slurm cluster needs root";
  const fs::path cluster = *dir_ / "slurm";
  auto started = run_captured(path_text(kLocalSlurm), {"start", path_text(cluster)});
  ASSERT_TRUE(started && started->status.success()) << (started ? started->err : started.error().display());
  struct StopCluster {
    fs::path folder;
    ~StopCluster() { (void)run_captured(path_text(kLocalSlurm), {"stop", path_text(folder)}); }
  } stop_cluster{cluster};
  ScopedEnv slurm_conf("SLURM_CONF", path_text(cluster / "slurm.conf"));

  const fs::path local = season_folder("slurm-local");
  (void)snakemake(local, {"-j", "2", "--keep-going", "--rerun-incomplete"});
  const auto clips = clips_under(local / "clips");

  const fs::path season = season_folder("on-slurm");
  auto run = snakemake(season, {"--profile", path_text(kProfile)});
  EXPECT_NE(run.status.code, 0);
  EXPECT_EQ(clips_under(season / "clips"), clips) << run.err;
  expect_season_report(season, run.out + run.err);
  EXPECT_EQ(testing::read_file(season / "season-report.csv"), testing::read_file(local / "season-report.csv"));
  EXPECT_NE(run.err.find("Submitted"), std::string::npos) << run.err;

  // A job cancelled mid-cut, then the workflow run again: the same clips.
  const fs::path cancelled = season_folder("cancelled");
  {
    auto running = slow_snakemake(cancelled, {"--profile", path_text(kProfile)}, cancelled / "run.log");
    ASSERT_TRUE(wait_for_a_clip(cancelled / "clips" / "auto", 180s)) << testing::read_file(cancelled / "run.log");
    const std::string jobs = testing::run_tool("squeue", {"--noheader", "--states=RUNNING", "--format=%i"});
    ASSERT_FALSE(jobs.empty());
    for (std::size_t at = 0, end; (end = jobs.find('\n', at)) != std::string::npos; at = end + 1) {
      testing::run_tool("scancel", {jobs.substr(at, end - at)});
    }
    ASSERT_TRUE(running->wait_for(120s)) << testing::read_file(cancelled / "run.log");
  }
  EXPECT_NE(clips_under(cancelled / "clips").size(), clips.size()) << "the cancel came too late to test anything";
  const auto whole = whole_clips_of_unfinished_games(cancelled / "clips");
  ASSERT_TRUE(whole.contains("auto")) << "the cancel came after the auto game had finished";
  ASSERT_GE(whole.at("auto"), 1u) << "the cancel came before the auto game had a whole clip";
  auto again = snakemake(cancelled, {"--profile", path_text(kProfile)});
  EXPECT_EQ(clips_under(cancelled / "clips"), clips) << again.err;
  expect_kept(cancelled / "clips", whole);
  expect_season_report(cancelled, again.out + again.err, true);
}

}  // namespace
}  // namespace tarnwick
