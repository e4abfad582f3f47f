// The exports' own texts (each format's escaping), the movie's clock on a
// gapped timeline, and the game movie written by the real ffmpeg, its
// chapters titled on the command line or from the metadata file, stopped
// half-way by a stand-in.
#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/env.h"
#include "support/hand_recording.h"
#include "support/media.h"
#include "support/pitches.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/game_movie.h"
#include "tarnwick/cutting/sportscode_xml.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(ExportText, EachFormatEscapesWhatItMust) {
  struct Case {
    std::string_view given, xml, ffmetadata;
  };
  const Case cases[] = {
      {"Kel O'Varra \"Jr.\"", "Kel O'Varra \"Jr.\"", "Kel O'Varra \"Jr.\""},
      {"R&D <b>", "R&amp;D &lt;b&gt;", "R&D <b>"},
      {"a=b; #1 \\", "a=b; #1 \\", "a\\=b\\; \\#1 \\\\"},
      {"Zoë Ibáñez", "Zoë Ibáñez", "Zoë Ibáñez"},
      {"line\nbreak\x01", "line break ", "line break "},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte", "bad \xff byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xml_text(c.given), c.xml) << c.given;
    EXPECT_EQ(ffmetadata_value(c.given), c.ffmetadata) << c.given;
  }
}

TEST(MovieTime, TheMovieClosesTheGapsBetweenFiles) {
  Recording recording = testing::hand_recording({"a.mp4", "b.mp4", "c.mp4"}, {10.0, 10.0, 5.0}, UtcInstant{});
  EXPECT_EQ(movie_time(recording, 12.5), 12.5);  // end to end, the movie is the timeline
  recording.file_starts = {0.0, 14.0, 30.0};     // gaps of 4 s and 6 s
  EXPECT_DOUBLE_EQ(movie_time(recording, 3.0), 3.0);
  EXPECT_DOUBLE_EQ(movie_time(recording, 15.5), 11.5);
  EXPECT_DOUBLE_EQ(movie_time(recording, 31.0), 21.0);
}

class GameMovie : public ::testing::Test {
 protected:
  Recording two_files() {
    testing::make_video(dir_ / "one.mp4", {.seconds = 3.0});
    testing::make_video(dir_ / "two.mp4", {.seconds = 2.0, .picture_start = 7.0});
    auto info = probe_video({dir_ / "one.mp4", dir_ / "two.mp4"});
    EXPECT_TRUE(info) << info.error().display();
    return testing::probed_recording({dir_ / "one.mp4", dir_ / "two.mp4"}, *info);
  }

  static ExportPitch pitch_at(std::string batter, double start) {
    return ExportPitch{testing::make_pitch("p", 1, std::move(batter), 1, "Ball", 0.0, 1.0), start, start + 1.0, {}};
  }

  testing::TempDir dir_;
  testing::ScopedEnv ffmpeg_path_{"FFMPEG_PATH", testing::suite_ffmpeg_path()};
};

TEST_F(GameMovie, HoldsEveryFileAndAChapterPerPitchInStartOrder) {
  const Recording recording = two_files();
  // Listed out of order, with a title the metadata file must escape.
  const std::vector<ExportPitch> pitches{pitch_at("Second; #2", 3.5), pitch_at("First=1", 0.5)};
  const fs::path movie = dir_ / "game.mp4";
  auto written = write_game_movie(recording, pitches, movie, nullptr);
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(*written, MovieOutcome::Written);
  EXPECT_FALSE(fs::exists(partial_path(movie)));

  auto probed = run_captured(find_ffprobe(), {"-v", "error", "-show_chapters", "-show_format", "-of", "json",
                                              path_text(movie)});
  ASSERT_TRUE(probed && probed->status.success());
  const auto report = nlohmann::json::parse(probed->out);
  ASSERT_EQ(report["chapters"].size(), 3u);
  EXPECT_EQ(report["chapters"][0]["start_time"], "0.000000");
  EXPECT_EQ(report["chapters"][0]["end_time"], "0.500000");
  EXPECT_EQ(report["chapters"][1]["start_time"], "0.500000");
  EXPECT_EQ(report["chapters"][1]["tags"]["title"], "Inning 1 · First=1 · Pitch 1 · Ball");
  EXPECT_EQ(report["chapters"][2]["start_time"], "3.500000");
  EXPECT_EQ(report["chapters"][2]["tags"]["title"], "Inning 1 · Second; #2 · Pitch 1 · Ball");
  EXPECT_NEAR(std::stod(report["format"]["duration"].get<std::string>()), 5.0, 0.05);
  std::vector<std::string> frames = testing::frame_hashes(dir_ / "one.mp4");
  for (const std::string& frame : testing::frame_hashes(dir_ / "two.mp4")) frames.push_back(frame);
  EXPECT_EQ(testing::frame_hashes(movie), frames);
}

TEST_F(GameMovie, ChaptersKeepTheirTimesAndTitlesInEitherForm) {
  // AAC's priming samples start the joined files' sound about 21 ms before the
  // picture, which ffmpeg takes off every time it reads from the list.
  for (const char* name : {"one.mp4", "two.mp4"}) {
    testing::make_video(dir_ / name, {.seconds = 3.0, .audio_codec = "aac"});
  }
  auto info = probe_video({dir_ / "one.mp4", dir_ / "two.mp4"});
  ASSERT_TRUE(info) << info.error().display();
  const Recording recording = testing::probed_recording({dir_ / "one.mp4", dir_ / "two.mp4"}, *info);
  // Titles that fit on any command line, and titles that fit on none, which
  // go through the metadata file instead.
  const std::string long_name(40000, 'x');
  struct Case {
    std::string name, batter;
    std::size_t count;
    bool on_command_line;
  };
  const Case cases[] = {{"short", "Zoë O'Ibáñez", 3, true}, {"long", long_name, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ExportPitch> pitches;
    for (std::size_t i = 0; i < c.count; ++i) pitches.push_back(pitch_at(c.batter, 0.5 + 0.125 * double(i)));
    const fs::path movie = dir_ / (c.name + ".mp4");
    const std::vector<MovieChapter> marks = movie_chapters(pitches, recording.info.total_duration);
    EXPECT_EQ(fits_command_line(find_ffmpeg(), titled_movie_arguments(recording, "list", marks, movie)),
              c.on_command_line);
    auto written = write_game_movie(recording, pitches, movie, nullptr);
    ASSERT_TRUE(written) << written.error().display();

    auto probed = run_captured(find_ffprobe(), {"-v", "error", "-show_chapters", "-of", "json", path_text(movie)});
    ASSERT_TRUE(probed && probed->status.success());
    const auto chapters = nlohmann::json::parse(probed->out)["chapters"];
    ASSERT_EQ(chapters.size(), c.count + 1);
    EXPECT_EQ(chapters[0]["start_time"], "0.000000");
    EXPECT_EQ(chapters[0]["end_time"], "0.500000");
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(chapters[i + 1]["start_time"], fmt::format("{:.6f}", 0.5 + 0.125 * double(i))) << i;
      EXPECT_EQ(chapters[i + 1]["tags"]["title"], "Inning 1 · " + c.batter + " · Pitch 1 · Ball") << i;
    }
  }
}

TEST_F(GameMovie, AStopLeavesNothingUnderEitherName) {
  const Recording recording = testing::hand_recording({dir_ / "one.mp4"}, {3.0}, testing::kRecordingStart);
  const fs::path movie = dir_ / "game.mp4";
  // The stand-in starts its file as ffmpeg would, then works until it is ended.
  fs::create_directories(dir_ / "tools");
  testing::write_stand_in(dir_ / "tools" / "ffmpeg", {"touch:" + path_text(partial_path(movie)), "sleep:600"});
  ffmpeg_path_.set(path_text(dir_ / "tools"));
  StopSignal stop;
  Result<MovieOutcome> written = std::unexpected(Error::text("not run"));
  std::atomic<bool> returned = false;
  std::thread writer([&] {
    written = write_game_movie(recording, {}, movie, &stop);
    returned = true;
  });
  // Until the stand-in runs, or the writer gave up before starting it.
  while (!fs::exists(partial_path(movie)) && !returned) std::this_thread::yield();
  stop.request();
  writer.join();
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(*written, MovieOutcome::Interrupted);
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_TRUE(entry.path().filename() == "tools") << path_text(entry.path());
  }
}

}  // namespace
}  // namespace tarnwick
