// tarnwick_cli run as a real process: exit statuses, the fixed texts, and whole
// runs against the local stand-in of the clip-data service.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <cerrno>
#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/http_server.h"  // first: on Windows it brings winsock2.h before windows.h
#ifndef _WIN32
#include "support/background_process.h"
#include "support/loopback_service.h"
#include "support/game_maker.h"
#endif
#include "support/env.h"
#include "support/media.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "cli/cli_run.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#ifdef _WIN32
#include "tarnwick/platform/wide_text.h"
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// The help is checked by fragments, so its layout and further options may change without breaking
// the test; the version line is compared whole, line end included.
TEST(Cli, HelpAndVersionPrintTheFixedTexts) {
  auto help = run_cli({"--help"});
  EXPECT_EQ(help.status.code, 0);
  for (const char* text : {"Command line arguments", "Usage: tarnwick", "Arguments", "Options", "<INPUT>",
                           "Path to the input video file or directory of files", "-o,--output <OUTPUT>",
                           "Output directory for clips", "--game-pk <GAME_PK>",
                           "Game PK used to fetch clip data from the API",
                           "--calibration-offset <CALIBRATION_OFFSET> [default: 0]",
                           "Manual calibration offset to add to all seek times (in seconds, can be negative)",
                           "--camera-clock <CAMERA_CLOCK> [default: eastern]"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  auto version = run_cli({"-V"});
  EXPECT_EQ(version.status.code, 0);
  EXPECT_EQ(version.out, "tarnwick 0.1.0\n");
}

// One rejected command line: the arguments after the program name, and a piece of the message that
// must appear somewhere in the error output. The message need not be the whole text, so long
// errors can be pinned by their telling part.
struct UsageCase {
  std::vector<std::string> args;
  const char* message;
};

// The input path does not exist here, yet the status must be 2 and not the 1 of a missing input.
// So the command line has to be judged before the program looks at the disk.
TEST(Cli, MalformedCommandLinesExitWith2AndCreateNothing) {
  TempDir dir;
  const std::string in = path_text(dir / "in");
  const std::string out = path_text(dir / "out");
  // The cases come in pairs that differ by how a value is joined. A separate -1 after --game-pk
  // looks like an option, so the value counts as missing, while --game-pk=-1 reaches the value
  // check and is refused there. --camera-clock does take a separate value beginning with a minus
  // when it looks like an offset: -3:30 is refused for its form, but -o as a missing value.
  // 4294967296 is 2 to the 32nd, one more than the largest game number accepted in the next test.
  const UsageCase cases[] = {
      {{in, "--game-pk", "745"}, "the following required arguments were not provided:\n  --output <OUTPUT>\n"},
      {{in, "-o", out}, "the following required arguments were not provided:\n  --game-pk <GAME_PK>\n"},
      {{"-o", out, "--game-pk", "745"}, "the following required arguments were not provided:\n  <INPUT>\n"},
      {{}, "  --output <OUTPUT>\n  --game-pk <GAME_PK>\n  <INPUT>\n"},
      {{in, "-o", out, "--game-pk", "-1"}, "a value is required for '--game-pk <GAME_PK>' but none was supplied"},
      {{in, "-o", out, "--game-pk=-1"}, "invalid value '-1' for '--game-pk <GAME_PK>'"},
      {{in, "-o", out, "--game-pk", "4294967296"}, "invalid value '4294967296' for '--game-pk <GAME_PK>'"},
      {{in, "-o", out, "--game-pk", "abc"}, "invalid value 'abc' for '--game-pk <GAME_PK>'"},
      {{in, "-o", out, "--game-pk", "1", "--calibration-offset", "-1.5"},
       "a value is required for '--calibration-offset <CALIBRATION_OFFSET>' but none was supplied"},
      {{in, "-o", out, "--game-pk", "1", "--calibration-offset=x"}, "invalid value 'x' for '--calibration-offset"},
      {{in, "-o", out, "--game-pk", "1", "--calibration-offset=+-1"}, "invalid value '+-1' for '--calibration-offset"},
      {{in, "-o", out, "--game-pk", "1", "--calibration-offset=nan"}, "must be a finite number of seconds"},
      {{in, "-o", out, "--game-pk", "1", "--speed", "2"}, "unexpected argument '--speed' found"},
      {{in, "extra", "-o", out, "--game-pk", "1"}, "unexpected argument 'extra' found"},
      {{in, "-o", out, "--game-pk", "1", "--camera-clock", "pst"},
       "invalid value 'pst' for '--camera-clock <CAMERA_CLOCK>': unknown camera clock 'pst'; accepted: eastern, "
       "central, mountain, pacific, alaska, arizona, hawaii, utc, auto, or a fixed offset from UTC written +HH:MM or "
       "-HH:MM (from -12:00 to +14:00, e.g. +09:00)\n"},
      {{in, "-o", out, "--game-pk", "1", "--camera-clock=+9:00"},
       "invalid value '+9:00' for '--camera-clock <CAMERA_CLOCK>': '+9:00' is not a fixed offset"},
      {{in, "-o", out, "--game-pk", "1", "--camera-clock=+15:00"}, "'+15:00' is not a fixed offset"},
      {{in, "-o", out, "--game-pk", "1", "--camera-clock", "-3:30"},
       "invalid value '-3:30' for '--camera-clock <CAMERA_CLOCK>': '-3:30' is not a fixed offset"},
      {{in, "-o", out, "--game-pk", "1", "--camera-clock", "-o", out},
       "a value is required for '--camera-clock <CAMERA_CLOCK>' but none was supplied"},
      {{in, "-o", out, "--game-pk", "1", "--camera-clock"},
       "a value is required for '--camera-clock <CAMERA_CLOCK>' but none was supplied"},
      {{in, "-o", out, "--game-pk", "1", "--alignment-plot", "plot.jpg"},
       "invalid value 'plot.jpg' for '--alignment-plot <ALIGNMENT_PLOT>': the file name must end in .png"},
  };
  for (const UsageCase& c : cases) {
    auto result = run_cli(c.args);
    EXPECT_EQ(result.status.code, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Usage: "), std::string::npos);
    EXPECT_NE(result.err.find("For more information, try '--help'."), std::string::npos);
    // Usage errors go to the error stream alone, so a script that reads standard output gets
    // nothing to misread.
    EXPECT_EQ(result.out, "");
    // Checked after each case because the cases share one output path: a folder made by one of
    // them would be noticed at once, with its arguments still at hand.
    EXPECT_FALSE(fs::exists(out));
  }
}

// Proves that a command line is accepted by how the run fails: with status 1 and the single line
// about the missing input, where a parsing error would give status 2 and a usage text.
TEST(Cli, AcceptsEveryWayOfGivingTheValues) {
  TempDir dir;
  const std::string in = path_text(dir / "nope");
  // Covers the joined, separate and = spellings, the input given last, a leading plus sign, and
  // both ends of the game number's range: 0 and 4294967295, the largest 32-bit unsigned value.
  // Each form names its own output folder, a to g, which the last check of the test relies on.
  const std::vector<std::string> forms[] = {
      {in, "-o", path_text(dir / "a"), "--game-pk", "0"},
      {in, "-o" + path_text(dir / "b"), "--game-pk=4294967295"},
      {in, "--output", path_text(dir / "c"), "--game-pk", "+745", "--calibration-offset", "2"},
      {in, "--output=" + path_text(dir / "d"), "--game-pk", "745", "--calibration-offset=-1.5"},
      {"--game-pk", "745", "--calibration-offset", "+1.5", "-o", path_text(dir / "e"), in},
      {in, "-o", path_text(dir / "f"), "--game-pk", "745", "--timeline", "creation-times"},
      {in, "-o", path_text(dir / "g"), "--game-pk", "745", "--timeline=end-to-end"},
  };
  for (const std::vector<std::string>& args : forms) {
    auto result = run_cli(args);
    EXPECT_EQ(result.status.code, 1) << result.err;
    EXPECT_EQ(result.err, "Error: \"Input path does not exist\"\n");
  }
  // The folder is created before the input is looked for, so its presence shows that the output
  // value was read correctly in that spelling. A new form above needs its letter added here.
  for (const char* folder : {"a", "b", "c", "d", "e", "f", "g"}) EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
}

// Fixes the order of the first steps: the output folder, missing parents included, is made before
// the input path is checked. Here neither new nor new/clips exists beforehand, and both must be
// there after the failed run.
TEST(Cli, MissingInputStillCreatesTheOutputFolder) {
  TempDir dir;
  auto result = run_cli({path_text(dir / "nope"), "-o", path_text(dir / "new" / "clips"), "--game-pk", "0"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "Error: \"Input path does not exist\"\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fs::is_directory(dir / "new" / "clips"));
}

TEST(Cli, UncreatableOutputFolderIsAnOsError) {
  TempDir dir;
  // A regular file stands where the output path needs a folder, so creating clips beneath it has
  // to fail whatever rights the test runs with.
  testing::write_file(dir / "file", "");
  auto result = run_cli({path_text(dir.path()), "-o", path_text(dir / "file" / "clips"), "--game-pk", "1"});
  // Status 1, not 2: the command line is well formed and the failure comes from the file system.
  EXPECT_EQ(result.status.code, 1);
  EXPECT_TRUE(result.err.starts_with("Error: cannot create output folder ")) << result.err;
  // The C library's own error (not the Windows API's error 20, "Bad unit").
  EXPECT_NE(result.err.find(": Not a directory (os error 20)"), std::string::npos) << result.err;
}

// Whole runs: the stand-in service is a Linux program, which a wine-run test
// cannot start. On Windows the end-to-end test makes a whole run instead.
#ifndef _WIN32

// A generated two-file recording, and a pitch list for it served on loopback.
class CliRun : public ::testing::Test {
 protected:
  // Builds what the tests of this fixture share. Two files of 4 s touch exactly, 17:10:03 plus 4 s
  // being 17:10:07, which gives a timeline of 8 s without a gap. The default camera clock is
  // eastern, four hours behind UTC in April, so the recording starts at 21:10:03 UTC. Changing a
  // length or a creation time here shifts the seek positions and messages expected in many tests.
  void SetUp() override {
    fs::create_directories(dir_ / "game");
    testing::make_video(dir_ / "game" / "part1.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
    testing::make_video(dir_ / "game" / "part2.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:07Z"});
    fs::create_directories(dir_ / "pitches");
    // Recording starts 21:10:03 UTC; the third pitch crosses into the second file.
    testing::write_file(dir_ / "pitches" / "745.json", R"json({"clips": [
      {"play_id": "p1", "batter_name": "Rúben Ostávio", "inning": 1, "pitch_number": 1,
       "pitch_result": "Ball", "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
      {"play_id": "p2", "batter_name": "Kel O'Varra", "inning": 2, "pitch_number": null,
       "start_time": "2024-04-07T21:10:20Z", "end_time": "2024-04-07T21:10:21Z"},
      {"play_id": "p3", "batter_name": "Dale Wendt Jr.", "inning": 2, "pitch_number": 3,
       "pitch_result": "Foul (Bunt)", "start_time": "2024-04-07T21:10:07.500Z", "end_time": "2024-04-07T21:10:08.500Z"}
    ]})json");
    // Game 746 is known to the service but has no pitches, whereas 999 has no list at all. Tests
    // use both to end a run right after the video has been examined, without cutting.
    testing::write_file(dir_ / "pitches" / "746.json", R"({"clips": []})");
    // Several tests write further lists, such as 747.json, into this folder after the service has
    // started, so it must find files added later.
    service_.emplace(dir_ / "pitches");
  }

  // Declared first and so destroyed last: the service and the environment setting are gone before
  // the folder they were set up with.
  TempDir dir_;
  std::optional<testing::LoopbackService> service_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

// Traces the offset arithmetic with a calibration of -1 s. p1 starts 1 s into the recording and is
// cut from 0 s. p2 starts 17 s in, and 16 s lies beyond the 8 s recorded, so it is skipped. p3
// starts 4.5 s in and is cut from 3.5 s to 4.5 s, across the file boundary at 4 s.
TEST_F(CliRun, CutsEveryPitchAgainstTheLocalService) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                         "--calibration-offset=-1"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  const std::string clips = path_text(dir_ / "clips");
  // The sync offset shown is that of the first pitch, calibration included: 1 s less 1 s. A
  // skipped pitch uses up no clip number, which is why p3 is #1. The file names show how names are
  // reduced: accents dropped, the last word of the batter's name kept (here Jr), and the brackets
  // and space of "Foul (Bunt)" turned into one hyphen.
  EXPECT_EQ(result.out,
            "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s\n"
            "Loaded 3 clips\n"
            "Sync offset: 0.000s (including calibration -1.000s)\n"
            "Clipping #0 p1 → seek 0.000s for 1.000s → " + clips + "/inning_1/0_Ostavio1_Ball_p1.mp4\n"
            "Saved " + clips + "/inning_1/0_Ostavio1_Ball_p1.mp4\n"
            "Clipping #1 p3 → seek 3.500s for 1.000s → " + clips + "/inning_2/1_Jr3_Foul-Bunt_p3.mp4\n"
            "Saved " + clips + "/inning_2/1_Jr3_Foul-Bunt_p3.mp4\n"
            "All done!\n");
  // A skip is reported on the error stream but does not fail the run; the status stays 0.
  EXPECT_EQ(result.err, "Skipping p2: offset 16.000s out of range\n");
  EXPECT_TRUE(fs::exists(dir_ / "clips" / "inning_1" / "0_Ostavio1_Ball_p1.mp4"));
  EXPECT_TRUE(fs::exists(dir_ / "clips" / "inning_2" / "1_Jr3_Foul-Bunt_p3.mp4"));
}

// Runs against game 999, which has no list, so a run prints its start and clock lines and then
// stops before cutting. That keeps a dozen runs short and makes the start time the thing under
// test.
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
  // The start is 17:10:03 less the clock's offset from UTC. For pacific, seven hours behind, it is
  // 00:10:03 on the next day; for +09:00 it is 08:10:03 on the same day; for -03:30 it is
  // 20:40:03. The eastern clock prints no clock line, whether it is named or left as the default,
  // and the clock's name is printed in lower case however it was typed.
  for (const auto& [args, start] : cases) {
    auto result = run_cli(args);
    EXPECT_EQ(result.status.code, 1) << start;
    // The start line reads "... UTC (UTC), duration 8.000s"; the clock line follows it.
    const std::string first = start.substr(0, start.find('\n'));
    // Keeps the line break at its front, so it can be put straight after the duration; it is empty
    // for the two eastern cases, which expect no second line.
    const std::string rest = start.find('\n') == std::string::npos ? "" : start.substr(start.find('\n'));
    EXPECT_EQ(result.out, "Video start: " + first + " (UTC), duration 8.000s" + rest + "\n");
    EXPECT_EQ(result.err, "Error: NotFound(999)\n");
  }
}

// Checks the clock down to the pictures. 17:10:03 Pacific daylight time is 00:10:03 UTC on the
// next day, so q1 begins 1 s into the recording and q2 3.5 s in. q2 lasts 1.5 s and so runs across
// the boundary at 4 s. Read on the eastern clock the recording would start three hours earlier,
// and both pitches would fall outside it.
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
  // Joins the hashes in file order, so that an index into this list is the timeline position in
  // tenths of a second.
  timeline.insert(timeline.end(), second.begin(), second.end());
  // Two files of 4 s at ten frames a second. It has to be an ASSERT: the iterator ranges below
  // reach to index 50 and would run past the end of a shorter list.
  ASSERT_EQ(timeline.size(), 80u);
  EXPECT_EQ(testing::frame_hashes(first), std::vector<std::string>(timeline.begin() + 10, timeline.begin() + 20));
  // 3.5 s is frame 35 and 1.5 s is 15 frames: 35 to 39 come from the first file, 40 to 49 from the
  // second. A frame lost or doubled at the join would break the equality.
  EXPECT_EQ(testing::frame_hashes(spanning), std::vector<std::string>(timeline.begin() + 35, timeline.begin() + 50));
}

// An empty list and a missing one must look the same to the user. The start line is still printed,
// since the video is examined before the service is asked.
TEST_F(CliRun, GameWithoutClipsEndsWithNotFound) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  for (const char* pk : {"746", "999"}) {
    auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", pk});
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s\n");
    EXPECT_EQ(result.err, std::string("Error: NotFound(") + pk + ")\n");
  }
}

TEST_F(CliRun, ServerErrorPrintsTheServerLineThenTheRendering) {
  // A server of the test's own takes the place of the fixture's service for this run. It is
  // declared before the environment setting, so the variable is put back while the server still
  // exists.
  testing::LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get(R"(/api/(\d+)/clips)", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("oops", "text/plain");
    });
  });
  ScopedEnv api("TARNWICK_API_URL", server.url());
  auto result = run_cli({path_text(dir_ / "game" / "part1.mp4"), "-o", path_text(dir_ / "clips"), "--game-pk",
                         "745"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 4.000s\n");
  // The server's answer is printed twice on purpose of the expected text: first as a plain line,
  // then inside the error, where the body is shown quoted. The input is a single file this time,
  // hence the duration of 4 s in the start line.
  EXPECT_EQ(result.err,
            "server returned 500 Internal Server Error with body: oops\n"
            "Error: Server { status: 500, body: Some(\"oops\") }\n");
}

// Equal creation times can mean that the camera stamped all chapters with the start of the
// recording, so laid end to end they must pass without a warning. The same files are refused once
// the creation times are to decide the layout.
TEST_F(CliRun, ChaptersWithEqualOrContiguousCreationTimesGiveNoWarning) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  // SetUp's chapters are contiguous; these all carry the first one's creation time.
  fs::create_directories(dir_ / "same");
  testing::make_video(dir_ / "same" / "part1.mp4", {.seconds = 4.0});
  testing::make_video(dir_ / "same" / "part2.mp4", {.seconds = 4.0, .picture_start = 4.0});
  // Game 746 has no pitches, so a run ends after the files have been laid out and compared but
  // before a cut. The error stream must then hold the final error alone, which rules out a
  // warning.
  for (const char* game : {"game", "same"}) {
    auto result = run_cli({path_text(dir_ / game), "-o", path_text(dir_ / "clips"), "--game-pk", "746"});
    EXPECT_EQ(result.status.code, 1) << game;
    EXPECT_EQ(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s\n") << game;
    EXPECT_EQ(result.err, "Error: NotFound(746)\n") << game;
  }
  // By creation times, chapters that lie over each other cannot be laid.
  auto result = run_cli({path_text(dir_ / "same"), "-o", path_text(dir_ / "clips"), "--game-pk", "746",
                         "--timeline", "creation-times"});
  // Both files claim to start at 0 s and the first one lasts until 4 s, so the second begins 4.000
  // s before the first ends. That is an error and not a warning, because there is no single
  // picture for a moment that two files cover.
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
  // Runs the base SetUp first, which makes the pitches folder written to below and starts the
  // service. In seconds after the first start the files cover 0 to 3, 7 to 10 and 13 to 16, with
  // gaps of 4 s and 3 s between them. The expected values of both tests below follow from these
  // numbers.
  void SetUp() override {
    CliRun::SetUp();
    // The position in this list is the file index that frames() and the warning texts use. Name
    // order and recording order are the same here, so the two tests differ by the gaps alone.
    files_ = {dir_ / "gapped" / "a.mp4", dir_ / "gapped" / "b.mp4", dir_ / "gapped" / "c.mp4"};
    fs::create_directories(dir_ / "gapped");
    testing::make_video(files_[0], {.seconds = 3.0, .creation_time = "2024-04-07T17:10:03Z"});
    // picture_start is the creation time less the first file's, 7 s here. It makes the pictures
    // depend on the moment, so that a clip cut from the wrong file or place shows other frames
    // than the expected ones.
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

  // Runs the gapped recording into a folder of its own under the test's directory; the extra
  // arguments go last, after the required ones.
  CapturedOutput run(const std::string& output, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{path_text(dir_ / "gapped"), "-o", path_text(dir_ / output), "--game-pk", "750"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_cli(args);
  }

  /// The frames of file `file` from `first` on, `count` of them (ten a second).
  std::vector<std::string> frames(std::size_t file, std::size_t first, std::size_t count) {
    const std::vector<std::string> all = testing::frame_hashes(files_[file]);
    // Three seconds at ten frames a second. Another count would mean that frame numbers no longer
    // stand for tenths of a second, on which the callers' indexes rest.
    EXPECT_EQ(all.size(), 30u);
    // A range beyond the file gives an empty list, so the caller's equality check fails with a
    // message and no iterator passes the end.
    if (first + count > all.size()) return {};
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                    all.begin() + static_cast<std::ptrdiff_t>(first + count));
  }

  // The path as the run prints it. The pitches share batter, number and result, so file names
  // differ by the clip number and the play id alone. The number counts the clips planned, not the
  // place in the pitch list.
  std::string clip(const std::string& output, int number, const std::string& play_id) {
    return path_text(dir_ / output / "inning_1" / (std::to_string(number) + "_Cruz1_Ball_" + play_id + ".mp4"));
  }

  std::vector<fs::path> files_;
};

// Seek positions are wall clock seconds from the first start. q2 at 8 s is 1 s into the second
// file, q3 at 14.5 s is 1.5 s into the third. q5 would run from 9.5 s to 11 s but the second file
// ends at 10 s, so 0.5 s remains. q4 at 5 s lies between 3 s and 7 s, where nothing was recorded.
// The duration printed is the 9 s of video, not the 16 s spanned.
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
  // Kept in a variable because the error stream and the report must give the same reason word for
  // word.
  const std::string skip = "offset 5.000s falls in a gap between " + path_text(files_[0]) + " and " +
                           path_text(files_[1]);
  EXPECT_EQ(result.err, "Skipping q4: " + skip + "\n");

  // Each clip holds the pictures the wall clock showed during its pitch.
  EXPECT_EQ(testing::frame_hashes(clip("clips", 0, "q1")), frames(0, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 1, "q2")), frames(1, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 2, "q3")), frames(2, 15, 10));
  // q5 begins 2.5 s into the second file, at frame 25, and gets the five frames left of its 30: it
  // is shortened, and nothing of the third file is added to fill it up.
  EXPECT_EQ(testing::frame_hashes(clip("clips", 3, "q5")), frames(1, 25, 5));

  const auto report = nlohmann::json::parse(testing::read_file(dir_ / "report.json"));
  // The report keeps the service's order and lists skipped pitches too, so q4 is at index 3
  // although clip number 3 went to q5.
  const auto& q4 = report["pitches"][3];
  EXPECT_EQ(q4["outcome"], "skipped");
  EXPECT_EQ(q4["reason"], skip);
  const auto& q2 = report["pitches"][1];
  EXPECT_EQ(q2["seek"], 8.0);
  // The seek of 8 s counts from the start of the timeline, while the source named is just the
  // second file, the one that holds the pictures.
  EXPECT_EQ(q2["sources"], nlohmann::json::array({path_text(files_[1])}));
}

// The same pitches with the files joined: they now cover 0 to 3, 3 to 6 and 6 to 9. The seek of 8
// s for q2 is unchanged but lands 2 s into the third file. q4 at 5 s lands 2 s into the second and
// is cut where it was skipped before. q3 at 14.5 s and q5 at 9.5 s lie past the end. Apart from
// its warnings the run looks like a good one, which is why they matter.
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
  // Builds the warning for a file and the one before it, so the index must be at least 1. The gaps
  // are 7 - 3 = 4 s and 13 - 10 = 3 s.
  const auto warning = [&](std::size_t file, const char* gap) {
    return "Warning: " + path_text(files_[file]) + " starts " + gap + "s after " + path_text(files_[file - 1]) +
           " ends, by their creation times; the run lays them end to end (--timeline creation-times lays each "
           "file at its own start)\n";
  };
  // The warnings come in file order and before the first skip, since the files are compared before
  // the pitches are placed.
  EXPECT_EQ(result.err, warning(1, "4.000") + warning(2, "3.000") +
                            "Skipping q3: offset 14.500s out of range\n"
                            "Skipping q5: offset 9.500s out of range\n");

  // Laid end to end, q2 comes from the third file, 7 s of gaps later than its
  // pitch; the pitch in the first gap gets pictures of the second file.
  EXPECT_EQ(testing::frame_hashes(clip("clips", 0, "q1")), frames(0, 10, 10));
  // Shows that the clip is not what the pitch looked like. Together with the next line it also
  // proves that the generated files differ in their pictures, without which the frame checks of
  // this fixture would mean little.
  EXPECT_NE(testing::frame_hashes(clip("clips", 1, "q2")), frames(1, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 1, "q2")), frames(2, 20, 10));
  EXPECT_EQ(testing::frame_hashes(clip("clips", 2, "q4")), frames(1, 20, 10));
}

TEST_F(CliRun, KeysOnStandardInputNeverReachFfmpeg) {
  // ffmpeg stops cutting at a q on its input; the run's own input is full of them.
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  // The shell gets the program's path as $0 and its arguments as $@, so no path needs quoting
  // inside the script. exec puts the program at the end of the pipe with an endless stream of q
  // lines as its input, and the status of a pipeline is that of its last command, here the
  // program's own.
  auto result = run_captured("sh", {"-c", "yes q | exec \"$0\" \"$@\"", TARNWICK_CLI_PATH, path_text(dir_ / "game"),
                                    "-o", path_text(dir_ / "clips"), "--game-pk", "745"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status.code, 0) << result->err;
  for (const char* clip : {"inning_1/0_Ostavio1_Ball_p1.mp4", "inning_2/1_Jr3_Foul-Bunt_p3.mp4"}) {
    // Asks for the bare number without headings or keys, which std::stod can read as it is.
    const std::string duration = testing::run_tool(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path_text(dir_ / "clips" / clip)});
    // The tolerance is one and a half frames at ten a second. A cut ended by a key would leave a
    // much shorter clip or none.
    EXPECT_NEAR(std::stod(duration), 1.0, 0.15) << clip;
  }
}

// Signal 0 delivers nothing and just asks whether the process exists. A killed process still
// counts as existing until its parent, or the system in its place, has collected it, so the answer
// is polled: 100 tries of 20 ms, about two seconds.
bool process_gone(pid_t pid) {
  for (int tries = 0; tries < 100; ++tries) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(CliRun, InterruptStopsTheCutAndLeavesOnlyWholeClips) {
  // Every cut succeeds but the spanning clip's, which writes part of its file
  // and then hangs until it is stopped.
  const fs::path tools = dir_ / "tools";
  // The loop leaves the last argument, the output file, in $last. A box of 8 bytes named moov is
  // written for it, which is enough for the run to count p1's clip as saved. For p3 a second box
  // header follows that announces 64 bytes (octal 100) and brings none, so the file is cut short.
  // The script then notes its process number and, through exec, becomes the sleep under that same
  // number.
  testing::write_script(tools / "ffmpeg",
                        "for last; do :; done\n"
                        "printf '\\000\\000\\000\\010moov' > \"$last\"\n"
                        "case \"$last\" in *p3*) ;; *) exit 0;; esac\n"
                        "printf '\\000\\000\\000\\100mdat' >> \"$last\"\n"
                        "echo $$ > '" + path_text(dir_ / "hanging.pid") + "'\n"
                        "exec sleep 60\n");
  fs::create_symlink(testing::run_tool("sh", {"-c", "command -v ffprobe | tr -d '\\n'"}), tools / "ffprobe");

  // A signal, the exit status it must lead to, and the value for --jobs. The status follows the
  // shell's custom of 128 plus the signal number: 128 + 2 for SIGINT, 128 + 15 for SIGTERM.
  struct Case {
    int signal;
    int status;
    const char* jobs;
  };
  for (const Case c : {Case{SIGINT, 130, "1"}, Case{SIGTERM, 143, "1"}, Case{SIGINT, 130, "4"}}) {
    const std::string name = std::to_string(c.signal) + "-" + c.jobs;
    SCOPED_TRACE(name);
    fs::remove_all(dir_ / "clips");
    fs::remove(dir_ / "hanging.pid");
    const fs::path log = dir_ / ("run-" + name + ".log");
    const fs::path report = dir_ / ("report-" + name + ".json");
    // The environment is handed to this one process and the test's own stays as it is. Output goes
    // to a log file that can be read while the program runs and shown when a check fails.
    testing::BackgroundProcess cli(TARNWICK_CLI_PATH,
                                   {path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                                    "--jobs", c.jobs, "--report", report.string()},
                                   {{"TARNWICK_API_URL", service_->url()}, {"FFMPEG_PATH", tools.string()}}, log);
    // Waits up to ten seconds for the process number. The script writes it after the unfinished
    // clip, so once the file is there a partial clip is on the disk and its tool is running: the
    // state the signal is meant to hit.
    for (int tries = 0; tries < 500 && !fs::exists(dir_ / "hanging.pid"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(dir_ / "hanging.pid")) << testing::read_file(log);
    // The shell creates the number's file before echo fills it, so the pause lets the text arrive
    // before std::stoi reads it. With four jobs p1 and p3 are cut side by side, and the pause also
    // gives p1 time to be saved.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const pid_t hanging = std::stoi(testing::read_file(dir_ / "hanging.pid"));

    cli.send_signal(c.signal);  // to tarnwick_cli alone, as `kill` does
    const auto ended = cli.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(ended) << testing::read_file(log);
    EXPECT_EQ(ended->code, c.status) << testing::read_file(log);
    const std::string output = testing::read_file(log);
    EXPECT_NE(output.find("Saved " + path_text(dir_ / "clips" / "inning_1" / "0_Ostavio1_Ball_p1.mp4")), std::string::npos);
    EXPECT_TRUE(output.ends_with("Interrupted: 1 clips saved in " + path_text(dir_ / "clips") + "\n")) << output;
    // The signal was sent to the program alone and not to its tool, so the tool can be gone this
    // early just because the program ended it.
    EXPECT_TRUE(process_gone(hanging));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "clips")) {
      if (entry.is_regular_file()) left.push_back(path_text(fs::relative(entry.path(), dir_ / "clips")));
    }
    // A directory is walked in no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(left);
    // The run's record and lock file may stay; nothing of p3 may, not even under another name,
    // because the list has to match exactly.
    EXPECT_EQ(left, (std::vector<std::string>{".tarnwick-run.json", ".tarnwick.lock", "inning_1/0_Ostavio1_Ball_p1.mp4"}));

    const nlohmann::json written = nlohmann::json::parse(testing::read_file(report));
    EXPECT_EQ(written["outcome"], "interrupted");
    std::vector<std::string> outcomes;
    for (const auto& pitch : written["pitches"]) outcomes.push_back(pitch["outcome"]);
    // The clip that was being cut counts as not reached and not as failed: the interruption was no
    // fault of its own. The report is written although the run was stopped.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"saved", "skipped", "not_reached"}));
  }
}

/// The rows of an RFC 4180 text, each a list of fields.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // Starts with one empty row so that rows.back() is valid from the first field on. A field is
  // stored when its comma or CR LF arrives, so the text has to end with CR LF for its last field
  // to be kept.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, and the second is stepped over. The field "a
      // ""b""" is read as a "b". A single quote character ends the quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        // Commas and line breaks within quotes are plain data, which is why this branch is tried
        // before the separators.
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Moves the finished field into the row and leaves an empty one behind for the next. Two
      // commas in a row therefore give an empty field, as the columns without a value need.
      rows.back().push_back(std::exchange(field, {}));
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(std::exchange(field, {}));
      // The pair CR LF opens a new row, and the LF is stepped over below. A lone CR or LF falls
      // through to the last branch and is kept as text.
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // The CR LF after the last row has opened one more row with nothing in it; it is dropped so that
  // the size counts the header and the pitches.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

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
  // 14 is the length of "Dale Wendt Jr.". The replacement goes into JSON text, so its quotes and
  // line break are still escaped there; the batter's name the program reads is Wendt, "Dale", a
  // line break and Jr.
  pitches.replace(pitches.find("Dale Wendt Jr."), 14, R"(Wendt, \"Dale\"\nJr.)");
  testing::write_file(dir_ / "pitches" / "747.json", pitches);
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  ScopedEnv ffmpeg("FFMPEG_PATH", tools.string());

  // Both rounds cut into the same clips folder. The second finds p1's clip already there and must
  // still report it as saved.
  for (const char* format : {"json", "csv"}) {
    SCOPED_TRACE(format);
    const fs::path report = dir_ / (std::string("report.") + format);
    auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "747",
                           "--calibration-offset=-1", "--report", report.string()});
    // One failed clip does not fail the run: the status is 0 and the outcome completed, and the
    // failure shows in that pitch's entry.
    EXPECT_EQ(result.status.code, 0) << result.err;
    ASSERT_TRUE(fs::exists(report));
    // No file with the report's name and .partial added may be left beside the finished report.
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
      // Objects are compared as parsed JSON, so spacing and the order of the keys do not matter,
      // but a missing or extra key does.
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
      // The service sent null for the number of p2 and no result at all; both come out as null
      // here and as empty fields in the CSV.
      EXPECT_EQ(p[1]["pitch_number"], nullptr);
      EXPECT_EQ(p[1]["pitch_result"], nullptr);
      EXPECT_EQ(p[1]["clip"], nullptr);
      EXPECT_EQ(p[2]["outcome"], "failed");
      EXPECT_EQ(p[2]["reason"], failure);
      EXPECT_EQ(p[2]["batter_name"], "Wendt, \"Dale\"\nJr.");
      // A failed pitch keeps its plan: 4.5 s less 1 s of calibration gives a seek of 3.5 s, and
      // one second from there reaches into the second file, so both files are named as sources.
      EXPECT_EQ(p[2]["seek"], 3.5);
      EXPECT_EQ(p[2]["sources"], nlohmann::json::array({game + "/part1.mp4", game + "/part2.mp4"}));
    } else {
      const auto rows = read_csv(testing::read_file(report));
      ASSERT_EQ(rows.size(), 4u);
      // Pins the columns and their order, for readers that go by position. The checks below do so
      // too: 6 is the batter's name, 8 the pitch number, 12 the outcome, 13 the reason and 17 the
      // sources. A column added in the middle shifts them.
      EXPECT_EQ(rows[0], (std::vector<std::string>{"game_pk", "camera_clock", "recording_start", "calibration_offset", "sync_offset",
                                                   "play_id", "batter_name", "inning", "pitch_number", "pitch_result",
                                                   "start_time", "end_time", "outcome", "reason", "clip", "seek",
                                                   "duration", "sources", "offset_search_found",
                                                   "offset_search_strength", "offset_search_runner_up",
                                                   "offset_search_runner_up_strength", "video_codec", "frame_rate",
                                                   "b_frames"}));
      // What holds for the whole run is repeated in each pitch's row, so a row can be read without
      // the others. The four fields of the offset search are empty because the offset was given.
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
      // Several sources share one field, joined by a vertical bar, in the order in which the clip
      // runs through them.
      EXPECT_EQ(rows[3][17], game + "/part1.mp4|" + game + "/part2.mp4");
    }
  }
}

// Compares a dry run with a real one on the same input, so the plan cannot drift from what a run
// does. The second dry run has an output folder whose parent does not exist either and must leave
// it that way.
TEST_F(CliRun, DryRunPrintsThePlanAndCreatesNothing) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = dir_ / "plan.json";
  auto real = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                       "--calibration-offset=-1"});
  auto dry = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                      "--calibration-offset=-1", "--dry-run", "--report", report.string()});
  // Clears the real run's clips, so the last dry run cannot meet them; its own target is another
  // folder in any case.
  fs::remove_all(dir_ / "clips");
  auto dry_elsewhere = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "plan" / "clips"), "--game-pk",
                                "745", "--calibration-offset=-1", "--dry-run"});

  EXPECT_EQ(dry.status.code, 0) << dry.err;
  std::string expected;
  std::istringstream lines(real.out);
  for (std::string line; std::getline(lines, line);) {
    // The expected plan is the real output without its Saved lines; "All done!" stays and the
    // summary follows it. New output lines of a real run are thereby expected of a dry run as
    // well.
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
  // Planned takes the place of saved, while a skip is called the same in both kinds of run. The
  // report itself is still written, as it was asked for by name.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"planned", "skipped", "planned"}));
  EXPECT_EQ(written["pitches"][2]["clip"], "inning_2/1_Jr3_Foul-Bunt_p3.mp4");
}


// --calibration-offset auto on generated games: one whose pitch list runs
// 75.4 s behind the camera, a still picture that gives nothing away, and a
// camera that stopped for the middle third of a game 112.6 s off.
class CliAutoOffset : public ::testing::Test {
 protected:
  // The games are generated once for the suite and shared, so a test must leave them as they are
  // and write its output elsewhere. An ASSERT that fails here leaves this function early, with the
  // folder still released by TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    auto game = testing::make_game(*dir_ / "game", {.seed = 21, .seconds = 360.0, .gap_min = 12.0, .gap_max = 24.0,
                                                    .clock_error = -75.4});
    ASSERT_TRUE(game) << game.error().display();
    pitches_ = game->pitches;
    auto still = testing::make_game(*dir_ / "still", {.seed = 22, .seconds = 360.0, .gap_min = 12.0,
                                                      .gap_max = 24.0, .kind = testing::GameSpec::Kind::Still});
    ASSERT_TRUE(still) << still.error().display();
    fs::create_directories(*dir_ / "pitches");
    testing::write_file(*dir_ / "pitches" / "900.json", game->clips_json);
    testing::write_file(*dir_ / "pitches" / "901.json", still->clips_json);

    // 540 s in three files makes 180 s each, so the third begins 360 s in: 17:10:03 plus six
    // minutes is the 17:16:03 written below. A change to the length or the number of files needs a
    // new time there.
    auto gapped = testing::make_game(*dir_ / "gapped", {.seed = 23, .seconds = 540.0, .files = 3, .gap_min = 12.0,
                                                        .gap_max = 24.0, .clock_error = 112.6});
    ASSERT_TRUE(gapped) << gapped.error().display();
    // The second file never was; the third says when it started, six minutes in.
    fs::remove(*dir_ / "gapped" / "part2.mp4");
    // Copies the streams unchanged and replaces just the tag. ffmpeg cannot write to the file it
    // is reading, hence the second name and the rename over the original.
    testing::run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", path_text(*dir_ / "gapped" / "part3.mp4"),
                                 "-c", "copy", "-metadata", "creation_time=2024-04-07T17:16:03Z",
                                 path_text(*dir_ / "gapped" / "part3b.mp4")});
    fs::rename(*dir_ / "gapped" / "part3b.mp4", *dir_ / "gapped" / "part3.mp4");
    testing::write_file(*dir_ / "pitches" / "902.json", gapped->clips_json);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Each test gets a fresh service over the shared lists.
  void SetUp() override { service_.emplace(*dir_ / "pitches"); }
  // Removes the one output folder that the tests share, so the next test can check whether its own
  // run created it.
  void TearDown() override { fs::remove_all(*dir_ / "clips"); }

  /// The offset of the "found" line, checking the line's form on the way.
  static double found_offset(const std::string& out) {
    // Compiled once, at the first call. The first group is the offset returned; the pattern also
    // wants a strength and a runner-up, whose strength may be negative.
    static const std::regex line(
        R"(\nCalibration offset found from the video: (-?\d+\.\d{3})s \(strength \d+\.\d, next best -?\d+\.\d{3}s at -?\d+\.\d\)\n)");
    std::smatch match;
    if (!std::regex_search(out, match, line)) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded and 0
      // returned. The true offsets here are far from 0, so the caller's own check fails as well.
      ADD_FAILURE() << "no found line in:\n" << out;
      return 0.0;
    }
    return std::stod(match[1]);
  }

  // Static because SetUpTestSuite runs before an object of the fixture exists; inline lets it be
  // defined inside the class.
  static inline TempDir* dir_ = nullptr;
  static inline std::size_t pitches_ = 0;
  std::optional<testing::LoopbackService> service_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

/// The width and height a PNG file's header gives, or none when it is not one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const fs::path& file) {
  const std::string bytes = testing::read_file(file);
  // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length, type, 13 bytes of
  // data and a checksum. The type stands at 12, after the signature and the 4 bytes of the length.
  // The size check comes first, so the reads below stay within the text.
  if (bytes.size() < 33 || bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n" || bytes.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  const auto big_endian = [&](std::size_t at) {
    std::uint32_t value = 0;
    // The cast matters: where char is signed, a byte from 0x80 on would turn negative and set the
    // upper bits of the result. The bytes 0, 0, 6, 64 give 6 * 256 + 64 = 1600.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  // The file ends with its IEND chunk: a cut-short file does not.
  if (bytes.substr(bytes.size() - 8, 4) != "IEND") return std::nullopt;
  return std::pair{big_endian(16), big_endian(20)};
}

// Goes from the search to the cut clips: the offset is found, shown with a sign in the sync line,
// and used to place the pitches.
TEST_F(CliAutoOffset, FindsTheOffsetAndCutsWithIt) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(*dir_ / "game"), "-o", path_text(*dir_ / "clips"), "--game-pk", "900",
                         "--calibration-offset", "auto", "--jobs", "2"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  const double found = found_offset(result.out);
  EXPECT_NEAR(found, -75.4, 0.5);
  // The line comes right after "Loaded", and the run goes on with the offset found.
  EXPECT_NE(result.out.find(fmt::format("Loaded {} clips\nCalibration offset found", pitches_)), std::string::npos)
      << result.out;
  // The offset was printed with three decimals and read back, so formatting it the same way gives
  // the very text the run must show.
  EXPECT_NE(result.out.find(fmt::format("(including calibration {:+.3f}s)\n", found)), std::string::npos)
      << result.out;
  EXPECT_TRUE(result.out.ends_with("All done!\n")) << result.out;
  std::size_t saved = 0;
  for (const auto& entry : fs::recursive_directory_iterator(*dir_ / "clips")) saved += entry.path().extension() == ".mp4";
  // Each generated pitch lies within the recording once the offset is right, so a wrong one would
  // show as missing clips. Files of other kinds in the folder are not counted.
  EXPECT_EQ(saved, pitches_);
}

// By creation times the frames lie where the camera took them, so the search
// lines up the pitches on both sides of the gap.
TEST_F(CliAutoOffset, FindsTheOffsetOnTheCreationTimesTimeline) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(*dir_ / "gapped"), "-o", path_text(*dir_ / "clips"), "--game-pk", "902",
                         "--calibration-offset", "auto", "--timeline", "creation-times", "--dry-run"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_NEAR(found_offset(result.out), 112.6, 0.5);
  // The pitches of the removed middle file must be skipped as lying in the gap. That they are
  // shows that the offset was applied to the timeline with the gap still in it.
  EXPECT_NE(result.err.find("falls in a gap between "), std::string::npos) << result.err;
}

TEST_F(CliAutoOffset, WorksWithADryRunAndReportsTheSearch) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path json = *dir_ / "auto.json";
  const fs::path csv = *dir_ / "auto.csv";
  const fs::path plot = *dir_ / "found.png";
  // The same search is run twice, once for each report format, and the two reports are compared
  // after the loop. The output folder must be missing after both runs.
  for (const fs::path& report : {json, csv}) {
    auto result = run_cli({path_text(*dir_ / "game"), "-o", path_text(*dir_ / "clips"), "--game-pk", "900",
                           "--calibration-offset=auto", "--dry-run", "--report", path_text(report),
                           "--alignment-plot", path_text(plot)});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_NEAR(found_offset(result.out), -75.4, 0.5);
    EXPECT_TRUE(result.out.ends_with(fmt::format("Dry run: {} clips planned, 0 skipped\n", pitches_))) << result.out;
    EXPECT_FALSE(fs::exists(*dir_ / "clips"));
  }
  const nlohmann::json r = nlohmann::json::parse(testing::read_file(json));
  EXPECT_NEAR(r["calibration_offset"].get<double>(), -75.4, 0.5);
  EXPECT_EQ(r["offset_search"]["found"], true);
  // Compared without a tolerance: the offset found and the one applied have to be the same number,
  // not two roundings of it.
  EXPECT_EQ(r["offset_search"]["offset"], r["calibration_offset"]);
  EXPECT_GE(r["offset_search"]["strength"].get<double>(), r["offset_search"]["threshold"].get<double>());
  EXPECT_TRUE(r["offset_search"].contains("runner_up_offset"));
  EXPECT_TRUE(r["offset_search"].contains("runner_up_strength"));
  // The curve holds the best candidate at its strength, among at most 2000 points.
  const auto& curve = r["offset_search"]["curve"];
  ASSERT_TRUE(curve.is_array());
  EXPECT_LE(curve.size(), 2000u);
  EXPECT_GT(curve.size(), 100u);
  // A point of the curve is a pair of offset and strength. The match is exact, so however the
  // curve is thinned out, the best candidate has to stay in it unchanged.
  const auto best = std::ranges::find_if(curve, [&](const nlohmann::json& point) {
    return point[0] == r["offset_search"]["offset"] && point[1] == r["offset_search"]["strength"];
  });
  EXPECT_NE(best, curve.end());
  const auto size = png_size(plot);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1600u);

  const auto rows = read_csv(testing::read_file(csv));
  ASSERT_GE(rows.size(), 2u);
  // The four search columns stand before the last three, which describe the video: of 25 columns,
  // 18 to 21. Counting from the end means that a column added behind them needs a change here.
  const std::vector<std::string> tail(rows[0].end() - 7, rows[0].end() - 3);
  EXPECT_EQ(tail, (std::vector<std::string>{"offset_search_found", "offset_search_strength",
                                            "offset_search_runner_up", "offset_search_runner_up_strength"}));
  EXPECT_EQ(rows[1][rows[1].size() - 7], "true");
  // The CSV gives the offset with three decimals, so the JSON value of the other run is rounded
  // the same way. That the two agree also shows that the search gives the same result when
  // repeated.
  EXPECT_EQ(rows[1][3], fmt::format("{:.3f}", r["calibration_offset"].get<double>()));
}

// A still picture offers no motion to line the pitches up with. The run must then stop and ask for
// an offset, not go on with the best of many poor candidates, and a dry run must refuse in the
// same way.
TEST_F(CliAutoOffset, RefusesWhenNothingStandsOut) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = *dir_ / "refused.json";
  for (bool dry : {false, true}) {
    const fs::path plot = *dir_ / "refused.png";
    // Takes away the picture of the round before, so that the one checked below was drawn by this
    // run.
    fs::remove(plot);
    std::vector<std::string> args = {path_text(*dir_ / "still"), "-o", path_text(*dir_ / "clips"), "--game-pk", "901",
                                     "--calibration-offset", "auto", "--report", path_text(report),
                                     "--alignment-plot", path_text(plot)};
    if (dry) args.push_back("--dry-run");
    auto result = run_cli(args);
    EXPECT_EQ(result.status.code, 1);
    static const std::regex last(
        R"(Error: no calibration offset stands out in the video \(best -?\d+\.\d{3}s at strength -?\d+\.\d, needs 7\.0\); set --calibration-offset\n$)");
    EXPECT_TRUE(std::regex_search(result.err, last)) << result.err;
    // The sync line comes after the search in a run that goes on, so its absence shows that the
    // run ended there.
    EXPECT_EQ(result.out.find("Sync offset"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Calibration offset found"), std::string::npos) << result.out;
    // Nothing is cut: the output folder of a real run holds only its lock.
    EXPECT_EQ(fs::exists(*dir_ / "clips"), !dry);
    if (!dry) {
      std::vector<fs::path> left;
      for (const auto& entry : fs::directory_iterator(*dir_ / "clips")) left.push_back(entry.path().filename());
      // The lock is taken before the search, so the folder exists, but no clip and no inning
      // folder may be in it.
      EXPECT_EQ(left, std::vector<fs::path>{".tarnwick.lock"});
    }
    const nlohmann::json r = nlohmann::json::parse(testing::read_file(report));
    EXPECT_EQ(r["outcome"], "failed");
    EXPECT_EQ(r["offset_search"]["found"], false);
    // No offset was applied, so the report shows 0; the rejected candidate belongs to the search
    // part and must not appear here as if it had been used.
    EXPECT_EQ(r["calibration_offset"], 0.0);
    // A run that ends in doubt leaves its picture.
    EXPECT_TRUE(png_size(plot));
    // The dry round comes second and expects no output folder, so the real round's has to go
    // first.
    fs::remove_all(*dir_ / "clips");
  }
}

// A number given by the user switches the search off altogether: no found line, and null for the
// search in the report, while the alignment picture is still drawn.
TEST_F(CliAutoOffset, ANumericOffsetIsUsedAsGiven) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = *dir_ / "given.json";
  auto result = run_cli({path_text(*dir_ / "game"), "-o", path_text(*dir_ / "clips"), "--game-pk", "900",
                         "--calibration-offset=-75.4", "--dry-run", "--report", path_text(report),
                         "--alignment-plot", path_text(*dir_ / "given.png")});
  EXPECT_EQ(result.status.code, 0) << result.err;
  // Without a search the picture is the strip alone, lower than one with the curve.
  const auto size = png_size(*dir_ / "given.png");
  ASSERT_TRUE(size);
  EXPECT_LT(size->second, 250u);
  EXPECT_EQ(result.out.find("Calibration offset found"), std::string::npos);
  EXPECT_NE(result.out.find("(including calibration -75.400s)"), std::string::npos);
  const nlohmann::json r = nlohmann::json::parse(testing::read_file(report));
  EXPECT_TRUE(r["offset_search"].is_null());
}

#endif  // _WIN32

#ifdef _WIN32
// A console handler that returns TRUE says the event is dealt with, so the default handler, which
// would end the test process, is not called.
BOOL WINAPI shrug_off(DWORD) { return TRUE; }

TEST(Cli, CtrlCStopsTheCutAndLeavesNoPartialClip) {
  // A cut that would take a minute, stopped by Ctrl-C in the console.
  TempDir dir;
  testing::write_file(dir / "game.mp4", "");
  fs::create_directories(dir / "tools");
  testing::write_stand_in(dir / "tools" / "ffprobe", {R"(out:{"format": {"duration": "10.0", "tags": )"
                                                      R"({"creation_time": "2024-04-07T17:10:03Z"}}})"});
  testing::write_stand_in(dir / "tools" / "ffmpeg", {"sleep:60"});
  testing::LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get("/api/745/clips", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"clips": [{"play_id": "p1", "batter_name": "Ann Lee", "inning": 1, )"
                           R"("start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"}]})",
                           "application/json");
    });
  });
  ScopedEnv api("TARNWICK_API_URL", server.url());
  // Both variables must be set before the process is created: it is given no environment of its
  // own and so inherits the test's.
  ScopedEnv tools("FFMPEG_PATH", path_text(dir / "tools"));

  // Ctrl-C reaches every program on the console: the program gets a console
  // of ours, shared with nothing else, and this test shrugs its own copy off.
  ::FreeConsole();
  // A process can have one console at a time, so this works just because the old one was given up
  // on the line before.
  ASSERT_TRUE(::AllocConsole());
  ::SetConsoleCtrlHandler(shrug_off, TRUE);
  // TRUE makes the handle inheritable; without it the new process could not write to the file
  // passed as its output.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Shared for reading, so the test can look into the file while the program is still writing to
  // it.
  HANDLE out = ::CreateFileW((dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Tells Windows to use the three handles set below; without the flag they are ignored and the
  // output would go to the console.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = out;
  // CreateProcessW may write into the command line it is given, so this is a string that can be
  // changed and not a constant. The quotes hold paths with spaces together.
  std::wstring command = widen(fmt::format(R"("{}" "{}" -o "{}" --game-pk 745)", TARNWICK_CLI_PATH,
                                           path_text(dir / "game.mp4"), path_text(dir / "clips")));
  PROCESS_INFORMATION cli{};
  // Handles are inherited, and the creation flags are 0: the program joins this console and stays
  // in this process group. In a new group it would start with Ctrl-C disabled.
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &cli));
  ::CloseHandle(out);
  ::CloseHandle(cli.hThread);

  // Once the clip's line is out, its ffmpeg is being started.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Looks every 50 ms, for up to 30 s. When the time runs out the test goes on regardless, and the
  // checks at the end show what was printed.
  while (testing::read_file(dir / "out.txt").find("Clipping #0") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The line is printed before the tool is started, so half a second is left for it to come up;
  // otherwise Ctrl-C might arrive with no cut to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Group 0 means the processes that share this console: the program, its tool and this test,
  // which ignores it through its handler.
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  const DWORD waited = ::WaitForSingleObject(cli.hProcess, 30'000);
  DWORD code = 0;
  ::GetExitCodeProcess(cli.hProcess, &code);
  // Ends a program that did not stop, so that it does not outlive the test. The result is judged
  // further down, after the handles and the console have been released, because a failed ASSERT
  // would leave the function before the clean-up.
  if (waited != WAIT_OBJECT_0) ::TerminateProcess(cli.hProcess, 1);
  ::CloseHandle(cli.hProcess);
  ::SetConsoleCtrlHandler(shrug_off, FALSE);
  ::FreeConsole();

  ASSERT_EQ(waited, WAIT_OBJECT_0) << "still cutting after Ctrl-C";
  const std::string printed = testing::read_file(dir / "out.txt");
  EXPECT_EQ(code, 130u) << printed;  // as for SIGINT on Linux
  // This output is read straight from the file, so its line ends are still CR LF, which run_cli
  // would have turned into LF.
  EXPECT_TRUE(printed.ends_with("Interrupted: 0 clips saved in " + path_text(dir / "clips") + "\r\n")) << printed;
  // The folder of the inning is made before the cut starts, so it is expected to exist; what must
  // not be in it is a file, finished or not.
  EXPECT_TRUE(fs::is_empty(dir / "clips" / "inning_1")) << "a partial clip was left";
}
#endif

// Takes the values at the edges: 0 and 65 jobs are refused, 1 and 64 accepted. A report must end
// in a known extension, and r.CSV shows that its case does not matter. For the timeline, an
// underscore in place of the hyphen is an error.
TEST(Cli, JobsAndReportValuesAreChecked) {
  TempDir dir;
  const std::string in = path_text(dir / "in");
  const std::string out = path_text(dir / "out");
  const UsageCase cases[] = {
      {{in, "-o", out, "--game-pk", "1", "--jobs", "0"}, "invalid value '0' for '--jobs <JOBS>'"},
      {{in, "-o", out, "--game-pk", "1", "--jobs=65"}, "invalid value '65' for '--jobs <JOBS>'"},
      {{in, "-o", out, "--game-pk", "1", "--jobs", "two"}, "invalid value 'two' for '--jobs <JOBS>'"},
      {{in, "-o", out, "--game-pk", "1", "--report", "run.txt"}, "invalid value 'run.txt' for '--report <REPORT>'"},
      {{in, "-o", out, "--game-pk", "1", "--report"}, "a value is required for '--report <REPORT>'"},
      {{in, "-o", out, "--game-pk", "1", "--timeline", "creation_times"},
       "invalid value 'creation_times' for '--timeline <TIMELINE>': must be end-to-end or creation-times"},
  };
  for (const UsageCase& c : cases) {
    auto result = run_cli(c.args);
    EXPECT_EQ(result.status.code, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Has to stand before the accepted command lines: the first of those makes this folder, although
  // its input is missing.
  EXPECT_FALSE(fs::exists(dir / "out"));
  // Well-formed command lines that fail later, on the missing input. Status 1 shows that the
  // values passed the check, and both runs leave a report behind, the dry one too.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in, "-o", out, "--game-pk", "1", "--jobs", "64", "--report", path_text(dir / "r.CSV")},
        std::vector<std::string>{in, "-o", out, "--game-pk", "1", "--jobs=1", "--dry-run", "--report",
                                 path_text(dir / "r.json")}}) {
    auto result = run_cli(args);
    EXPECT_EQ(result.status.code, 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("Error: \"Input path does not exist\"\n")) << result.err;
  }
  // The report of a run that failed early still says so.
  EXPECT_TRUE(testing::read_file(dir / "r.CSV").starts_with("game_pk,camera_clock,recording_start,"));
  const nlohmann::json report = nlohmann::json::parse(testing::read_file(dir / "r.json"));
  EXPECT_EQ(report["outcome"], "failed");
  EXPECT_EQ(report["error"], "Input path does not exist");
  // An empty array, not null: a reader of the report can go through the pitches without first
  // asking whether the run got that far.
  EXPECT_EQ(report["pitches"], nlohmann::json::array());
}

// Files as phones and cameras write them, cut by whole runs on both platforms:
// the pitch list comes from a loopback server inside the test.
}  // namespace
}  // namespace tarnwick
