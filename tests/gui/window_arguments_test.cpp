// The window's opening arguments read without starting the program: the state
// each line opens in, and the exits of the help and of malformed lines.
#include "gui/core/window_arguments.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace tarnwick::gui {
namespace {

/// The fields of the opening state a case tells apart, on one line.
std::string summary(const OpeningState& opening) {
  return fmt::format("source={} output={} pk={} clock={} base={} find={}",
                     opening.source ? opening.source->generic_string() : "-",
                     opening.output_dir ? opening.output_dir->generic_string() : "-",
                     opening.game_pk ? std::to_string(*opening.game_pk) : "-",
                     opening.camera_clock ? opening.camera_clock->name() : "-",
                     opening.calibration_base ? fmt::format("{}", *opening.calibration_base) : "-",
                     opening.find_offset);
}

TEST(WindowArguments, EachLineBecomesItsOpeningOrItsExit) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string expected;  ///< the summary of a line that opens; else what the output or the error starts with
  };
  const Case cases[] = {
      {{}, 0, "source=- output=- pk=- clock=- base=- find=false"},
      {{"game", "-o", "clips", "--game-pk", "745"}, 0, "source=game output=clips pk=745 clock=- base=- find=false"},
      {{"game", "--calibration-offset", "auto", "--camera-clock", "pacific"}, 0,
       "source=game output=- pk=- clock=pacific base=- find=true"},
      {{"--calibration-offset=-1.5", "--camera-clock=-03:30"}, 0,
       "source=- output=- pk=- clock=-03:30 base=-1.5 find=false"},
      {{"--calibration-offset", "+183.8"}, 0, "source=- output=- pk=- clock=- base=183.8 find=false"},
      {{"--help"}, 0, "Tarnwick: cut the recording"},
      {{"--bogus"}, 2, "error: "},
      {{"--calibration-offset", "soon"}, 2, "error: "},
      {{"--calibration-offset=21600.5"}, 2, "error: "},
      {{"--camera-clock", "moon"}, 2, "error: "},
      {{"--game-pk", "many"}, 2, "error: "},
      {{"one", "two"}, 2, "error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    const WindowArguments read = parse_window_arguments(c.words);
    ASSERT_EQ(read.exit_status, c.status) << read.error;
    if (read.opening) {
      EXPECT_EQ(summary(*read.opening), c.expected);
      EXPECT_EQ(read.output, "");
      EXPECT_EQ(read.error, "");
    } else if (c.status == 0) {
      EXPECT_TRUE(read.output.starts_with(c.expected)) << read.output;
      EXPECT_EQ(read.error, "");
    } else {
      EXPECT_TRUE(read.error.starts_with(c.expected)) << read.error;
      EXPECT_NE(read.error.find("\nUsage: tarnwick [OPTIONS] [SOURCE]\n"), std::string::npos) << read.error;
      EXPECT_EQ(read.output, "");
    }
  }
  EXPECT_NE(parse_window_arguments({"--calibration-offset", "soon"})
                .error.find("must be auto or a number of seconds from -21600 to 21600"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwick::gui
