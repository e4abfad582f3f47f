// What the tests of tarnwick_cli as a process share: the usage-error case
// of the command-line tables, a CSV reader for the run's reports, and a
// generated two-file recording with its pitch list served on loopback.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/loopback_service.h"
#endif
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {

/// A command line and a part of the error it must print.
struct UsageCase {
  std::vector<std::string> args;
  const char* message;
};

/// The rows of an RFC 4180 text, each a list of fields.
inline std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::exchange(field, {}));
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(std::exchange(field, {}));
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Whole runs: the stand-in service is a Linux program, which a wine-run test
// cannot start. On Windows the end-to-end test makes a whole run instead.
#ifndef _WIN32

// A generated two-file recording, and a pitch list for it served on loopback.
class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "game");
    testing::make_video(dir_ / "game" / "part1.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
    testing::make_video(dir_ / "game" / "part2.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:07Z"});
    std::filesystem::create_directories(dir_ / "pitches");
    // Recording starts 21:10:03 UTC; the third pitch crosses into the second file.
    testing::write_file(dir_ / "pitches" / "745.json", R"json({"clips": [
      {"play_id": "p1", "batter_name": "Rúben Ostávio", "inning": 1, "pitch_number": 1,
       "pitch_result": "Ball", "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"},
      {"play_id": "p2", "batter_name": "Kel O'Varra", "inning": 2, "pitch_number": null,
       "start_time": "2024-04-07T21:10:20Z", "end_time": "2024-04-07T21:10:21Z"},
      {"play_id": "p3", "batter_name": "Dale Wendt Jr.", "inning": 2, "pitch_number": 3,
       "pitch_result": "Foul (Bunt)", "start_time": "2024-04-07T21:10:07.500Z", "end_time": "2024-04-07T21:10:08.500Z"}
    ]})json");
    testing::write_file(dir_ / "pitches" / "746.json", R"({"clips": []})");
    service_.emplace(dir_ / "pitches");
  }

  TempDir dir_;
  std::optional<testing::LoopbackService> service_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

#endif  // _WIN32

}  // namespace tarnwick::testing
