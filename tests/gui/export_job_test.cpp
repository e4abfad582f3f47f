// "Export…" as the window drives it: the timeline and the joined movie of a
// two-file recording written in the background, and a stop half-way through
// the movie, followed frame by frame until the job is joined.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/env.h"
#include "support/media.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

class ExportJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two camera files laid end to end, a pitch in each.
    fs::create_directories(dir_ / "game");
    tarnwick::testing::make_video(dir_ / "game" / "part1.mp4", {.seconds = 3.0});
    tarnwick::testing::make_video(dir_ / "game" / "part2.mp4",
                                  {.seconds = 3.0, .picture_start = 5.0, .creation_time = "2024-04-07T17:10:06Z"});
    app_.source = dir_ / "game";
    load_now(app_);
    ASSERT_TRUE(app_.recording_start());
    app_.clips = {pitch("p-1", 1, 500ms, 1500ms), pitch("p-2", 2, 3500ms, 4500ms)};
    app_.loaded_game_pk = 745;
  }

  bool finish_export() {
    return run_frames_until(app_, [&] { return !app_.export_job.running(); });
  }

  TempDir dir_;
  GuiApp app_;
  tarnwick::testing::ScopedEnv ffmpeg_path_{"FFMPEG_PATH", tarnwick::testing::suite_ffmpeg_path()};
};

TEST_F(ExportJobTest, WritesTheTimelineAndTheJoinedMovieInTheBackground) {
  EXPECT_FALSE(app_.export_enabled()) << "no output folder yet";
  const fs::path output = dir_ / "out";
  app_.output_dir = output;
  ASSERT_TRUE(app_.export_enabled());
  app_.start_export();
  EXPECT_TRUE(app_.export_job.running());
  EXPECT_FALSE(app_.export_enabled()) << "one export at a time";
  app_.step();
  EXPECT_TRUE(app_.take_repaint_request()) << "a running export keeps the window drawing";
  ASSERT_TRUE(finish_export());

  EXPECT_FALSE(app_.export_job.failed) << app_.export_job.outcome.value_or("");
  EXPECT_FLOAT_EQ(app_.export_job.progress, 1.0f);
  const fs::path movie = output / kGameMovieName;
  EXPECT_EQ(app_.export_job.outcome, "Exported " + path_text(output / kTimelineName) + " and " + path_text(movie));
  const std::string xml = tarnwick::testing::read_file(output / kTimelineName);
  EXPECT_NE(xml.find("<start>0.500</start>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<start>3.500</start>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<label>\n        <group>Clip</group>"), std::string::npos) << "no clip was cut";

  auto probed = run_captured(find_ffprobe(), {"-v", "error", "-show_chapters", "-of", "json", path_text(movie)});
  ASSERT_TRUE(probed && probed->status.success());
  const auto chapters = nlohmann::json::parse(probed->out)["chapters"];
  ASSERT_EQ(chapters.size(), 3u);  // the lead-in, then the two pitches
  EXPECT_EQ(chapters[1]["start_time"], "0.500000");
  EXPECT_EQ(chapters[2]["start_time"], "3.500000");
  EXPECT_TRUE(app_.export_enabled()) << "ready for the next";
}

TEST_F(ExportJobTest, StopEndsTheMovieAndLeavesNothingUnderItsName) {
  const fs::path output = dir_ / "out";
  app_.output_dir = output;
  const fs::path movie = output / kGameMovieName;
  // An ffmpeg that starts its file and then works until it is ended.
  fs::create_directories(dir_ / "tools");
  tarnwick::testing::write_stand_in(dir_ / "tools" / "ffmpeg", {"touch:" + path_text(partial_path(movie)), "sleep:600"});
  ffmpeg_path_.set(path_text(dir_ / "tools"));
  app_.start_export();
  ASSERT_TRUE(run_frames_until(app_, [&] { return fs::exists(partial_path(movie)); }));
  app_.export_job.stop();
  EXPECT_TRUE(app_.export_job.stopping());
  ASSERT_TRUE(finish_export());

  EXPECT_EQ(app_.export_job.outcome, "Export stopped: timeline.xml kept");
  EXPECT_FALSE(app_.export_job.failed);
  EXPECT_TRUE(fs::exists(output / kTimelineName));
  EXPECT_FALSE(fs::exists(movie));
  EXPECT_FALSE(fs::exists(partial_path(movie)));
}

}  // namespace
}  // namespace tarnwick::gui
