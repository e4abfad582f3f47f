// tarnwick_cli with --calibration-offset auto on generated games: the offset
// found and cut with, the search in the report and the --alignment-plot
// picture, the refusal when nothing stands out, and a numeric offset beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include "support/game_maker.h"
#include "support/loopback_service.h"
#endif
#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::read_csv;
using testing::ScopedEnv;
using testing::TempDir;

// The stand-in service is a Linux program (see cli_fixture.h).
#ifndef _WIN32

// --calibration-offset auto on generated games: one whose pitch list runs
// 75.4 s behind the camera, a still picture that gives nothing away, and a
// camera that stopped for the middle third of a game 112.6 s off.
class CliAutoOffset : public ::testing::Test {
 protected:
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

    auto gapped = testing::make_game(*dir_ / "gapped", {.seed = 23, .seconds = 540.0, .files = 3, .gap_min = 12.0,
                                                        .gap_max = 24.0, .clock_error = 112.6});
    ASSERT_TRUE(gapped) << gapped.error().display();
    // The second file never was; the third says when it started, six minutes in.
    fs::remove(*dir_ / "gapped" / "part2.mp4");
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
  void SetUp() override { service_.emplace(*dir_ / "pitches"); }
  void TearDown() override { fs::remove_all(*dir_ / "clips"); }

  /// The offset of the "found" line, checking the line's form on the way.
  static double found_offset(const std::string& out) {
    static const std::regex line(
        R"(\nCalibration offset found from the video: (-?\d+\.\d{3})s \(strength \d+\.\d, next best -?\d+\.\d{3}s at -?\d+\.\d\)\n)");
    std::smatch match;
    if (!std::regex_search(out, match, line)) {
      ADD_FAILURE() << "no found line in:\n" << out;
      return 0.0;
    }
    return std::stod(match[1]);
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::size_t pitches_ = 0;
  std::optional<testing::LoopbackService> service_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

/// The width and height a PNG file's header gives, or none when it is not one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const fs::path& file) {
  const std::string bytes = testing::read_file(file);
  if (bytes.size() < 33 || bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n" || bytes.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  const auto big_endian = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  // The file ends with its IEND chunk: a cut-short file does not.
  if (bytes.substr(bytes.size() - 8, 4) != "IEND") return std::nullopt;
  return std::pair{big_endian(16), big_endian(20)};
}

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
  EXPECT_NE(result.out.find(fmt::format("(including calibration {:+.3f}s)\n", found)), std::string::npos)
      << result.out;
  EXPECT_TRUE(result.out.ends_with("All done!\n")) << result.out;
  std::size_t saved = 0;
  for (const auto& entry : fs::recursive_directory_iterator(*dir_ / "clips")) saved += entry.path().extension() == ".mp4";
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
  EXPECT_NE(result.err.find("falls in a gap between "), std::string::npos) << result.err;
}

TEST_F(CliAutoOffset, WorksWithADryRunAndReportsTheSearch) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path json = *dir_ / "auto.json";
  const fs::path csv = *dir_ / "auto.csv";
  const fs::path plot = *dir_ / "found.png";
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
  EXPECT_EQ(r["offset_search"]["offset"], r["calibration_offset"]);
  EXPECT_GE(r["offset_search"]["strength"].get<double>(), r["offset_search"]["threshold"].get<double>());
  EXPECT_TRUE(r["offset_search"].contains("runner_up_offset"));
  EXPECT_TRUE(r["offset_search"].contains("runner_up_strength"));
  // The curve holds the best candidate at its strength, among at most 2000 points.
  const auto& curve = r["offset_search"]["curve"];
  ASSERT_TRUE(curve.is_array());
  EXPECT_LE(curve.size(), 2000u);
  EXPECT_GT(curve.size(), 100u);
  const auto best = std::ranges::find_if(curve, [&](const nlohmann::json& point) {
    return point[0] == r["offset_search"]["offset"] && point[1] == r["offset_search"]["strength"];
  });
  EXPECT_NE(best, curve.end());
  const auto size = png_size(plot);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1600u);

  const auto rows = read_csv(testing::read_file(csv));
  ASSERT_GE(rows.size(), 2u);
  const std::vector<std::string> tail(rows[0].end() - 7, rows[0].end() - 3);
  EXPECT_EQ(tail, (std::vector<std::string>{"offset_search_found", "offset_search_strength",
                                            "offset_search_runner_up", "offset_search_runner_up_strength"}));
  EXPECT_EQ(rows[1][rows[1].size() - 7], "true");
  EXPECT_EQ(rows[1][3], fmt::format("{:.3f}", r["calibration_offset"].get<double>()));
}

TEST_F(CliAutoOffset, RefusesWhenNothingStandsOut) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  const fs::path report = *dir_ / "refused.json";
  for (bool dry : {false, true}) {
    const fs::path plot = *dir_ / "refused.png";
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
    EXPECT_EQ(result.out.find("Sync offset"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Calibration offset found"), std::string::npos) << result.out;
    // Nothing is cut: the output folder of a real run holds only its lock.
    EXPECT_EQ(fs::exists(*dir_ / "clips"), !dry);
    if (!dry) {
      std::vector<fs::path> left;
      for (const auto& entry : fs::directory_iterator(*dir_ / "clips")) left.push_back(entry.path().filename());
      EXPECT_EQ(left, std::vector<fs::path>{".tarnwick.lock"});
    }
    const nlohmann::json r = nlohmann::json::parse(testing::read_file(report));
    EXPECT_EQ(r["outcome"], "failed");
    EXPECT_EQ(r["offset_search"]["found"], false);
    EXPECT_EQ(r["calibration_offset"], 0.0);
    // A run that ends in doubt leaves its picture.
    EXPECT_TRUE(png_size(plot));
    fs::remove_all(*dir_ / "clips");
  }
}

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

}  // namespace
}  // namespace tarnwick
