// The "Pitch file…" load in the window's core: a tracking export read in the
// background and taken as a fetch's list is, a file that cannot be read
// leaving the loaded clips as they were, and "Clip!" storing which list it cut.
#include <gtest/gtest.h>

#include <string>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/run_settings.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

void load_file_now(GuiApp& app, const std::filesystem::path& file) {
  app.load_pitch_file(file);
  wait_for_answer(app, &GuiApp::poll_pitch_file, &GuiApp::loading_pitch_file);
}

TEST(PitchFileLoad, AnExportLoadsAsAFetchDoesAndClipStoresWhichListItCut) {
  TempDir dir;
  make_recording(dir / "game.mp4", 4.0);
  // Two pitches 1 s and 2.5 s into the recording, which starts 21:10:03 UTC.
  tarnwick::testing::write_file(dir / "game.csv",
                                "Inning,Batter,Pitcher,TaggedPitchType,PitchCall,PitchofPA,GameID,PitchNo,UTCDateTime\n"
                                "1,Ada Batter,\"Diaz, Ana\",Slider,BallCalled,1,G1,1,2024-04-07T21:10:04Z\n"
                                "2,Bo Hitter,\"Diaz, Ana\",Fastball,StrikeCalled,1,G1,2,2024-04-07T21:10:05.5Z\n");
  tarnwick::testing::write_file(dir / "broken.csv", "Name\nA\n");
  GuiApp app;
  app.game_pk = 745;  // typed in before, never fetched
  app.source = dir / "game.mp4";
  load_now(app);
  ASSERT_TRUE(app.recording_start());
  const std::uint64_t after_load = app.preview_generation;

  load_file_now(app, dir / "game.csv");
  ASSERT_EQ(app.clips.size(), 2u);
  EXPECT_EQ(app.clips[1].play_id, "G1-2");
  ASSERT_TRUE(app.clips[0].tracking);
  EXPECT_EQ(app.clips[0].tracking->pitch_type, "Slider");
  EXPECT_EQ(app.pitch_file_status, "Loaded 2 pitches from game.csv (Pitch times from UTCDateTime)");
  EXPECT_FALSE(app.pitch_file_error);
  EXPECT_FALSE(app.loaded_game_pk);
  EXPECT_EQ(app.preview_generation, after_load + 1) << "new clips start the previews over";

  load_file_now(app, dir / "broken.csv");
  ASSERT_TRUE(app.pitch_file_error);
  EXPECT_NE(app.pitch_file_error->find("broken.csv: the pitch file's first line names no Inning column"),
            std::string::npos)
      << *app.pitch_file_error;
  EXPECT_EQ(app.clips.size(), 2u) << "the list loaded before stays";

  app.output_dir = dir / "clips";
  ASSERT_TRUE(app.clip_enabled());
  app.start_clipping();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.clipping; }));
  EXPECT_FALSE(app.clip_error);
  auto stored = read_run_settings(dir / "clips");
  ASSERT_TRUE(stored && *stored);
  EXPECT_TRUE((*stored)->pitch_list.starts_with("game.csv (")) << (*stored)->pitch_list;
  EXPECT_EQ((*stored)->game_pk, 0u) << "the file names the list, as on the command line";
}

}  // namespace
}  // namespace tarnwick::gui
