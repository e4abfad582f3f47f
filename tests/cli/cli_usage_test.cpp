// tarnwick_cli's command line as a real process: help and version, the exit
// status and text of a malformed line, and every way of giving the values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::UsageCase;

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

TEST(Cli, MalformedCommandLinesExitWith2AndCreateNothing) {
  TempDir dir;
  const std::string in = path_text(dir / "in");
  const std::string out = path_text(dir / "out");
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
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(Cli, AcceptsEveryWayOfGivingTheValues) {
  TempDir dir;
  const std::string in = path_text(dir / "nope");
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
  for (const char* folder : {"a", "b", "c", "d", "e", "f", "g"}) EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
}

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
  EXPECT_FALSE(fs::exists(dir / "out"));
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
  EXPECT_EQ(report["pitches"], nlohmann::json::array());
}

}  // namespace
}  // namespace tarnwick
