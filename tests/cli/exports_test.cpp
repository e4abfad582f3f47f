// The exports of a run, read back by the tools they are for: the Sportscode
// timeline by a strict XML reader, the game movie by ffprobe and frame by
// frame, the playlist by a real player.
#include "cli/served_lists.h"  // first: on Windows it brings winsock2.h before windows.h

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

std::string pitch(const std::string& play_id, const std::string& batter, int number, const std::string& result,
                  double start) {
  const auto at = [](double seconds) {
    // The recording starts at 21:10:03 UTC.
    const int ms = static_cast<int>(std::lround(seconds * 1000.0));
    return fmt::format("2024-04-07T21:10:{:02}.{:03}Z", 3 + ms / 1000, ms % 1000);
  };
  return nlohmann::json{{"play_id", play_id}, {"batter_name", batter}, {"inning", 1}, {"pitch_number", number},
                        {"pitch_result", result}, {"start_time", at(start)}, {"end_time", at(start + 1.0)}}
      .dump();
}

nlohmann::json probe_json(const fs::path& file, const std::vector<std::string>& what) {
  std::vector<std::string> args{"-v", "error"};
  args.insert(args.end(), what.begin(), what.end());
  args.insert(args.end(), {"-of", "json", path_text(file)});
  auto probed = run_captured(find_ffprobe(), args);
  EXPECT_TRUE(probed && probed->status.success()) << path_text(file);
  return probed ? nlohmann::json::parse(probed->out, nullptr, false) : nlohmann::json{};
}

double probed_duration(const fs::path& file) {
  return std::stod(probe_json(file, {"-show_format"})["format"]["duration"].get<std::string>());
}

/// One instance of the edit list as a reader of XML finds it.
struct Instance {
  double start = 0.0, end = 0.0;
  std::string code;
  std::vector<std::pair<std::string, std::string>> labels;
};

#ifndef _WIN32
/// The edit list read by xmllint, which refuses anything that is not
/// well-formed UTF-8 XML; each value through an XPath of its own.
std::vector<Instance> read_edit_list(const fs::path& xml) {
  const auto xpath = [&](const std::string& path) {
    auto read = run_captured("xmllint", {"--xpath", "string(" + path + ")", path_text(xml)});
    EXPECT_TRUE(read && read->status.success()) << path << (read ? read->err : "");
    std::string value = read ? read->out : std::string();
    if (value.ends_with('\n')) value.pop_back();  // xmllint ends what it prints with a line break
    return value;
  };
  auto strict = run_captured("xmllint", {"--noout", path_text(xml)});
  EXPECT_TRUE(strict && strict->status.success() && strict->err.empty()) << (strict ? strict->err : "");
  std::vector<Instance> instances(std::stoul(xpath("count(/file/ALL_INSTANCES/instance)")));
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const std::string at = fmt::format("/file/ALL_INSTANCES/instance[{}]", i + 1);
    instances[i].start = std::stod(xpath(at + "/start"));
    instances[i].end = std::stod(xpath(at + "/end"));
    instances[i].code = xpath(at + "/code");
    const std::size_t labels = std::stoul(xpath("count(" + at + "/label)"));
    for (std::size_t k = 1; k <= labels; ++k) {
      instances[i].labels.emplace_back(xpath(fmt::format("{}/label[{}]/group", at, k)),
                                       xpath(fmt::format("{}/label[{}]/text", at, k)));
    }
  }
  return instances;
}
#endif

class Exports : public ::testing::Test {
 protected:
  void serve(const std::vector<std::string>& pitches) {
    std::string list = "[";
    for (const std::string& p : pitches) list += (list.size() > 1 ? ", " : "") + p;
    list += "]";
    lists_.serve(std::move(list));
  }

  TempDir dir_;
  testing::ServedLists lists_;
};

#ifndef _WIN32
TEST_F(Exports, TheTimelineHoldsEveryPlacedPitchAtItsCutAlsoInADryRun) {
  testing::make_video(dir_ / "game.mp4", {.seconds = 8.0});
  const std::string long_name = "Bartholomew-Maximilian " + std::string(300, 'x') + " Ørsted-Åkesson";
  serve({pitch("a1", "Zoë Ibáñez", 1, "Ball", 1.0), pitch("a2", "Kel O'Varra & <Sons>", 2, "Foul (Bunt)", 2.5),
         pitch("a3", long_name, 1, "In play, out(s)", 5.2),
         pitch("a4", "Zoë Ibáñez", 2, "Strike", 30.0)});  // after the recording: not placed

  const fs::path planned = dir_ / "planned.xml";
  auto dry = run_cli({path_text(dir_ / "game.mp4"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                      "--dry-run", "--export-timeline", path_text(planned)});
  ASSERT_EQ(dry.status.code, 0) << dry.err;
  EXPECT_FALSE(fs::exists(dir_ / "clips"));

  const fs::path xml = dir_ / "timeline.xml", report = dir_ / "report.json";
  auto run = run_cli({path_text(dir_ / "game.mp4"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                      "--export-timeline", path_text(xml), "--report", path_text(report)});
  ASSERT_EQ(run.status.code, 0) << run.err;
  EXPECT_NE(run.out.find("Timeline: 3 pitches written to " + path_text(xml) + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("--export-game"), std::string::npos) << "one file is its own movie";
  // The plan names the clips the run then cuts.
  EXPECT_EQ(testing::read_file(planned), testing::read_file(xml));

  const std::vector<Instance> instances = read_edit_list(xml);
  const auto pitches = nlohmann::json::parse(testing::read_file(report))["pitches"];
  ASSERT_EQ(instances.size(), 3u);
  const std::string codes[] = {"Zoë Ibáñez", "Kel O'Varra & <Sons>", long_name};
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const double seek = pitches[i]["seek"], duration = pitches[i]["duration"];
    EXPECT_NEAR(instances[i].start, seek, 0.0005) << i;
    EXPECT_NEAR(instances[i].end, seek + duration, 0.0005) << i;
    EXPECT_EQ(instances[i].code, codes[i]);
  }
  using Labels = std::vector<std::pair<std::string, std::string>>;
  const std::string clip = fs::path(pitches[1]["clip"].get<std::string>()).filename().string();
  EXPECT_EQ(instances[1].labels, (Labels{{"Inning", "1"}, {"Pitch", "2"}, {"Result", "Foul (Bunt)"},
                                         {"Play ID", "a2"}, {"Clip", clip}}));
  EXPECT_TRUE(fs::exists(dir_ / "clips" / pitches[1]["clip"].get<std::string>()));
}
#endif

TEST_F(Exports, TheGameMovieClosesTheGapsAndItsChaptersAreThePitchesClips) {
  // Three camera files; the third starts 3 s after the second ends.
  const fs::path card = dir_ / "card";
  fs::create_directories(card);
  const std::vector<fs::path> files{card / "part1.mp4", card / "part2.mp4", card / "part3.mp4"};
  testing::make_video(files[0], {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
  testing::make_video(files[1], {.seconds = 4.0, .picture_start = 4.0, .creation_time = "2024-04-07T17:10:07Z"});
  testing::make_video(files[2], {.seconds = 4.0, .picture_start = 11.0, .creation_time = "2024-04-07T17:10:14Z"});
  serve({pitch("g1", "Ann Lee", 1, "Ball", 1.0), pitch("g2", "Ann Lee", 2, "Strike", 5.3),
         pitch("g3", "Bo Ek", 1, "Ball", 12.6)});

  const fs::path movie = dir_ / "game.mp4", xml = dir_ / "game.xml", clips = dir_ / "clips";
  auto run = run_cli({path_text(card), "-o", path_text(clips), "--game-pk", "745", "--timeline", "creation-times",
                      "--export-game", path_text(movie), "--export-timeline", path_text(xml)});
  ASSERT_EQ(run.status.code, 0) << run.err;
  EXPECT_NE(run.out.find("Saved " + path_text(movie) + "\n"), std::string::npos) << run.out;

  double files_duration = 0.0;
  for (const fs::path& file : files) files_duration += probed_duration(file);
  EXPECT_NEAR(probed_duration(movie), files_duration, 0.001);

  // Past the lead-in, one chapter per pitch, at the movie's time of its start.
  const auto chapters = probe_json(movie, {"-show_chapters"})["chapters"];
  ASSERT_EQ(chapters.size(), 4u);
  const double starts[] = {1.0, 5.3, 9.6};  // the last pitch: 12.6 on the timeline, less the 3 s gap
#ifndef _WIN32
  const std::vector<Instance> instances = read_edit_list(xml);
  ASSERT_EQ(instances.size(), 3u);
#endif
  const std::vector<std::string> frames = testing::frame_hashes(movie);
  const char* clip_files[] = {"0_Lee1_Ball_g1.mp4", "1_Lee2_Strike_g2.mp4", "2_Ek1_Ball_g3.mp4"};
  for (std::size_t i = 0; i < 3; ++i) {
    const double start = std::stod(chapters[i + 1]["start_time"].get<std::string>());
    EXPECT_NEAR(start, starts[i], 0.0005) << i;
#ifndef _WIN32
    EXPECT_NEAR(start, instances[i].start, 0.0005) << i;
#endif
    const auto frame = static_cast<std::size_t>(std::lround(start * 10.0));  // 10 frames a second
    const std::vector<std::string> clip = testing::frame_hashes(clips / "inning_1" / clip_files[i]);
    ASSERT_FALSE(clip.empty()) << clip_files[i];
    ASSERT_LT(frame, frames.size());
    EXPECT_EQ(frames[frame], clip.front()) << clip_files[i];
  }
}

#ifndef _WIN32
/// The playlist's entries: the EXTINF titles and the paths after them.
std::vector<std::pair<std::string, std::string>> playlist_entries(const fs::path& playlist) {
  std::istringstream lines(testing::read_file(playlist));
  std::string line, title;
  std::getline(lines, line);
  EXPECT_EQ(line, "#EXTM3U");
  std::vector<std::pair<std::string, std::string>> entries;
  while (std::getline(lines, line)) {
    if (line.starts_with("#EXTINF:")) {
      title = line.substr(line.find(',') + 1);
    } else {
      entries.emplace_back(title, line);
    }
  }
  return entries;
}

TEST_F(Exports, ThePlaylistListsEveryClipInPitchOrderAndAPlayerOpensEachAlsoAfterAResume) {
  testing::make_video(dir_ / "game.mp4", {.seconds = 8.0});
  // Listed out of inning order: the list's order is the clips' numbering.
  serve({pitch("b1", "Zoë Ibáñez", 1, "Ball", 1.0), pitch("b2", "Kel O'Varra", 2, "Strike", 3.0),
         pitch("b3", "Ann Lee", 1, "In play, out(s)", 5.0)});
  const fs::path clips = dir_ / "clips", playlist = clips / "pitches.m3u8";
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Inning 1 · Zoë Ibáñez · Pitch 1 · Ball", "inning_1/0_Ibanez1_Ball_b1.mp4"},
      {"Inning 1 · Kel O'Varra · Pitch 2 · Strike", "inning_1/1_OVarra2_Strike_b2.mp4"},
      {"Inning 1 · Ann Lee · Pitch 1 · In play, out(s)", "inning_1/2_Lee1_In-play-out-s_b3.mp4"}};
  const std::vector<std::string> cut{path_text(dir_ / "game.mp4"), "-o", path_text(clips), "--game-pk", "745"};

  auto first = run_cli(cut);
  ASSERT_EQ(first.status.code, 0) << first.err;
  EXPECT_EQ(playlist_entries(playlist), expected);

  // A resumed run keeps two clips and cuts the one that went missing.
  fs::remove(clips / expected[1].second);
  std::vector<std::string> resumed = cut;
  resumed.push_back("--resume");
  auto again = run_cli(resumed);
  ASSERT_EQ(again.status.code, 0) << again.err;
  EXPECT_NE(again.out.find("Keeping"), std::string::npos) << again.out;
  EXPECT_EQ(playlist_entries(playlist), expected);
  for (const auto& [title, path] : expected) EXPECT_TRUE(fs::exists(clips / path)) << path;

  auto mpv = run_captured("mpv", {"--vo=null", "--ao=null", "--untimed", "--msg-level=all=info",
                                  "--playlist=" + path_text(playlist)});
  if (!mpv) GTEST_SKIP() << "mpv is not installed (scripts/test installs it): " << mpv.error().display();
  EXPECT_TRUE(mpv->status.success()) << mpv->out << mpv->err;
  const std::string said = mpv->out + mpv->err;
  std::size_t at = 0;
  for (const auto& [title, path] : expected) {
    // Each entry in turn, opened with its video: mpv names the file, then its streams.
    at = said.find("Playing: " + path_text(clips / path), at);
    ASSERT_NE(at, std::string::npos) << path << "\n" << said;
    EXPECT_NE(said.find("(+) Video", at), std::string::npos) << path;
  }
  EXPECT_EQ(said.find("Failed"), std::string::npos) << said;
}
#endif

}  // namespace
}  // namespace tarnwick
