// tarnwick_cli's parser called directly: what each command line becomes (the
// arguments of a run, or an exit status with its text), without a process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/command_line.h"

namespace tarnwick::cli {
namespace {

/// The fields of Args the cases tell apart, on one line, so a case states them
/// at a glance and a wrong field shows in the failure.
std::string summary(const Args& args) {
  return fmt::format("in={} out={} pk={} offset={} auto={} clock={} jobs={} timeline={} dry={} resume={} report={}",
                     args.input.generic_string(), args.plan.output.generic_string(), args.plan.game_pk,
                     args.plan.calibration_offset, args.auto_calibration, args.camera_clock.name(), args.plan.jobs,
                     timeline_mode_name(args.timeline), args.plan.dry_run, args.plan.resume,
                     args.report ? args.report->generic_string() : "-");
}

std::vector<std::string> line(std::vector<std::string> extra) {
  std::vector<std::string> words{"game", "-o", "clips", "--game-pk", "745"};
  words.insert(words.end(), extra.begin(), extra.end());
  return words;
}

constexpr const char* kDefaults =
    "in=game out=clips pk=745 offset=0 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false resume=false "
    "report=-";

struct ParseCase {
  std::vector<std::string> words;
  int status;
  /// For a run: its summary. Otherwise a part of the printed text: the output
  /// after help or version, the error after a usage error.
  std::string expected;
};

TEST(CommandLine, EachLineBecomesItsArgumentsOrItsExit) {
  const ParseCase cases[] = {
      {{"--help"}, 0, "Usage: tarnwick [OPTIONS] --output <OUTPUT> --game-pk <GAME_PK> <INPUT>\n"},
      {{"-h"}, 0, "--camera-clock <CAMERA_CLOCK> [default: eastern]"},
      {{"--version"}, 0, "tarnwick 0.1.0\n"},
      {{"-V"}, 0, "tarnwick 0.1.0\n"},
      // Help and version win over every mistake on the line.
      {{"--jobs", "0", "--help"}, 0, "Usage: tarnwick"},
      {{"--game-pk", "abc", "-V"}, 0, "tarnwick 0.1.0\n"},

      {line({}), 0, kDefaults},
      {{"--game-pk", "+745", "-oclips", "game"}, 0, kDefaults},
      {line({"--calibration-offset=-1.5"}), 0,
       "in=game out=clips pk=745 offset=-1.5 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},
      {line({"--calibration-offset", "+2"}), 0,
       "in=game out=clips pk=745 offset=2 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},
      {line({"--calibration-offset", "auto"}), 0,
       "in=game out=clips pk=745 offset=0 auto=true clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},
      {line({"--camera-clock", "-03:30"}), 0,
       "in=game out=clips pk=745 offset=0 auto=false clock=-03:30 jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},
      {line({"--jobs", "64", "--timeline=creation-times", "--dry-run", "--resume", "--report", "r.CSV"}), 0,
       "in=game out=clips pk=745 offset=0 auto=false clock=eastern jobs=64 timeline=creation-times dry=true "
       "resume=true report=r.CSV"},
      {{"game", "-o", "clips", "--game-pk", "0"}, 0,
       "in=game out=clips pk=0 offset=0 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},
      {{"game", "-o", "clips", "--game-pk=4294967295"}, 0,
       "in=game out=clips pk=4294967295 offset=0 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},

      // After "--" every word is an argument, one with a hyphen too, as the season's workflow writes it.
      {{"--output=clips", "--game-pk=745", "--resume", "--", "-game"}, 0,
       "in=-game out=clips pk=745 offset=0 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=true report=-"},
      {{"-o", "clips", "--game-pk", "745", "--", "game"}, 0,
       "in=game out=clips pk=745 offset=0 auto=false clock=eastern jobs=1 timeline=end-to-end dry=false "
       "resume=false report=-"},
      {{"-o", "clips", "--game-pk", "745", "game", "--", "more"}, 2, "error: unexpected argument 'more' found\n"},

      // A flag takes no value, and an attached nothing is no value.
      {line({"--dry-run=x"}), 2, "error: unexpected argument '--dry-run=x' found\n"},
      {line({"--no-sheet=no"}), 2, "error: unexpected argument '--no-sheet=no' found\n"},
      {line({"-1", "word"}), 2, "error: unexpected argument '-1' found\n"},
      {line({"--jobs=", "3"}), 2, "error: a value is required for '--jobs <JOBS>' but none was supplied\n"},

      // Of an option without its value and an unknown one, the first on the line is named.
      {line({"--bogus", "--jobs"}), 2, "error: unexpected argument '--bogus' found\n"},
      {line({"--report", "--output"}), 2,
       "error: a value is required for '--report <REPORT>' but none was supplied\n"},

      // A word that begins with a hyphen is never the value before it.
      {line({"--calibration-offset", "-1.5"}), 2,
       "error: a value is required for '--calibration-offset <CALIBRATION_OFFSET>' but none was supplied\n\n"
       "  tip: a negative offset must be attached with '=', as in '--calibration-offset=-1.5'\n"},
      {{"game", "-o", "clips", "--game-pk", "-1"}, 2,
       "error: a value is required for '--game-pk <GAME_PK>' but none was supplied\n"},
      {{"game", "-o", "clips", "--game-pk", "4294967296"}, 2,
       "error: invalid value '4294967296' for '--game-pk <GAME_PK>': number too large to fit in target type\n"},
      {{"game", "-o", "clips", "--game-pk", "abc"}, 2,
       "error: invalid value 'abc' for '--game-pk <GAME_PK>': invalid digit found in string\n"},
      {{"game", "--game-pk", "745"}, 2,
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n\n"},
      {{"game", "-o", "clips"}, 2,
       "error: the following required arguments were not provided:\n  --game-pk <GAME_PK>\n\n"},
      {{"-o", "clips", "--game-pk", "745"}, 2,
       "error: the following required arguments were not provided:\n  <INPUT>\n\n"},
      {line({"--jobs", "0"}), 2, "error: invalid value '0' for '--jobs <JOBS>': must be a whole number from 1 to 64\n"},
      {line({"--jobs=65"}), 2, "error: invalid value '65' for '--jobs <JOBS>': must be a whole number from 1 to 64\n"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    const ParseOutcome outcome = parse_command_line(c.words);
    EXPECT_EQ(outcome.exit_status, c.status);
    if (c.status == 0 && outcome.args) {
      EXPECT_EQ(summary(*outcome.args), c.expected);
      EXPECT_EQ(outcome.output, "");
      EXPECT_EQ(outcome.error, "");
    } else if (c.status == 0) {
      EXPECT_FALSE(c.expected.starts_with("in=")) << "parsed as an exit, not a run";
      EXPECT_NE(outcome.output.find(c.expected), std::string::npos) << outcome.output;
      EXPECT_EQ(outcome.error, "");
    } else {
      EXPECT_FALSE(outcome.args);
      EXPECT_EQ(outcome.output, "");
      // The first line is the mistake; the usage and the pointer to --help close every such text.
      EXPECT_TRUE(outcome.error.starts_with(c.expected)) << outcome.error;
      EXPECT_TRUE(outcome.error.ends_with(
          "\nUsage: tarnwick [OPTIONS] --output <OUTPUT> --game-pk <GAME_PK> <INPUT>\n\n"
          "For more information, try '--help'.\n"))
          << outcome.error;
    }
  }
}

}  // namespace
}  // namespace tarnwick::cli
