// "Find offset" as the window drives it: the search on its own thread over a
// generated game whose camera clock is three minutes off, its answer taken
// frame by frame, and answers made stale by what the user did meanwhile.
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/game_maker.h"
#include "support/temp_dir.h"
#include "tarnwick/service/clip_answer.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::GameSpec;
using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

constexpr double kClockError = -183.6;

/// One game for every test here: making it takes a few seconds.
class FindOffset : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    pitch_game_ = make({.seed = 21, .seconds = 240.0, .gap_min = 10.0, .gap_max = 20.0, .clock_error = kClockError});
    still_game_ = make({.seed = 16, .seconds = 150.0, .gap_min = 10.0, .gap_max = 20.0, .clock_error = kClockError,
                        .kind = GameSpec::Kind::Still});
  }
  static void TearDownTestSuite() { delete dir_; }

  struct Loaded {
    std::filesystem::path folder;
    std::vector<ApiClip> clips;
  };

  static Loaded make(const GameSpec& spec) {
    const std::filesystem::path folder = *dir_ / fmt::format("game{}", spec.seed);
    auto game = tarnwick::testing::make_game(folder, spec);
    EXPECT_TRUE(game) << game.error().display();
    if (!game) return {};
    auto clips = read_clip_answer(game->clips_json);
    EXPECT_TRUE(clips) << clips.error().display();
    return {folder, clips ? *clips : std::vector<ApiClip>{}};
  }

  /// The game loaded and its clips fetched, as the window has them.
  static void open(GuiApp& app, const Loaded& game) {
    app.source = game.folder;
    load_now(app);
    ASSERT_FALSE(app.source_error) << *app.source_error;
    app.clips = game.clips;
    app.loaded_game_pk = 1;
    app.game_pk = 1;
  }

  static bool finish_search(GuiApp& app) {
    return run_frames_until(app, [&] {
      app.poll_offset_search();
      return !app.finding_offset();
    });
  }

  static inline TempDir* dir_ = nullptr;
  static inline Loaded pitch_game_;
  static inline Loaded still_game_;
};

TEST_F(FindOffset, FoundSetsTheBaseAndAsksForItsPreviews) {
  GuiApp app;
  EXPECT_FALSE(app.find_offset_enabled()) << "nothing loaded";
  open(app, pitch_game_);
  ASSERT_TRUE(app.find_offset_enabled());
  app.calibration_offset = 5;

  app.start_offset_search();
  EXPECT_TRUE(app.finding_offset());
  EXPECT_FALSE(app.find_offset_enabled()) << "one search at a time";
  app.poll_offset_search();
  EXPECT_TRUE(app.take_repaint_request() || !app.finding_offset()) << "a running search keeps the window drawing";
  ASSERT_TRUE(finish_search(app));

  ASSERT_TRUE(app.offset_status);
  EXPECT_TRUE(app.offset_status->starts_with("Offset found from the video: -18")) << *app.offset_status;
  EXPECT_NE(app.offset_status->find("s (strength "), std::string::npos) << *app.offset_status;
  EXPECT_NEAR(app.calibration_base, kClockError, 0.5);
  EXPECT_EQ(app.calibration_base, *to_calibration_base(app.calibration_base)) << "on the base's tenths";
  EXPECT_EQ(app.calibration_offset, 0);
  EXPECT_TRUE(app.find_offset_enabled()) << "ready for another search";
  // The previews of the found offset are on their way.
  for (std::size_t slot = 0; slot < 6; ++slot) {
    const FrameKey key{slot, app.preview_generation, app.effective_offset_ms(0)};
    EXPECT_TRUE(app.in_flight.contains(key) || app.frame_cache.contains(key)) << "slot " << slot;
  }
}

TEST_F(FindOffset, NothingStandsOutInAStillPicture) {
  GuiApp app;
  open(app, still_game_);
  app.set_calibration_base(12.3);
  app.calibration_offset = -2;
  app.start_offset_search();
  ASSERT_TRUE(finish_search(app));
  ASSERT_TRUE(app.offset_status);
  EXPECT_TRUE(app.offset_status->starts_with("No calibration offset stands out in the video (best "))
      << *app.offset_status;
  EXPECT_EQ(app.calibration_base, 12.3);
  EXPECT_EQ(app.calibration_offset, -2);
}

TEST_F(FindOffset, AnswerIsDroppedAfterANewSourceFetchOrReset) {
  struct Case {
    const char* name;
    std::function<void(GuiApp&)> act;
  };
  const Case cases[] = {
      {"Reset Previews", [](GuiApp& app) {
         app.reset_previews();
         app.request_previews_around(app.calibration_offset);
       }},
      {"a new source", [](GuiApp& app) { load_now(app); }},
      {"a new fetch", [](GuiApp& app) { fetch_now(app); }},  // of the loaded Game PK: no request
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiApp app;
    open(app, pitch_game_);
    app.start_offset_search();
    c.act(app);
    EXPECT_TRUE(app.finding_offset()) << "the old search still has to end";
    EXPECT_FALSE(app.find_offset_enabled());
    ASSERT_TRUE(finish_search(app));
    EXPECT_EQ(app.calibration_base, 0.0);
    EXPECT_FALSE(app.offset_status);
    EXPECT_FALSE(app.offset_error) << *app.offset_error;
    EXPECT_TRUE(app.find_offset_enabled());
  }
}

TEST_F(FindOffset, OpeningAutoStartsOnceSourceAndClipsAreThere) {
  GuiApp app;
  app.find_offset_when_ready = true;
  app.poll_offset_search();
  EXPECT_FALSE(app.finding_offset()) << "no source yet";
  open(app, pitch_game_);
  app.poll_offset_search();
  EXPECT_TRUE(app.finding_offset());
  EXPECT_FALSE(app.find_offset_when_ready) << "once only";
  ASSERT_TRUE(finish_search(app));
  EXPECT_NEAR(app.calibration_base, kClockError, 0.5);
}

// A click on "Find offset", or the opening's auto, while the strip still reads
// the recording's frames waits for that reading instead of reading them again.
TEST_F(FindOffset, WaitsForTheStripsReadingUnderWay) {
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "auto" : "click");
    GuiApp app;
    app.find_offset_when_ready = automatic;
    open(app, pitch_game_);
    ASSERT_TRUE(app.reading_motion());
    EXPECT_EQ(app.frame_readings(), 1u);
    if (automatic) {
      app.poll_offset_search();
    } else {
      app.start_offset_search();
    }
    EXPECT_TRUE(app.finding_offset());
    EXPECT_FALSE(app.find_offset_enabled()) << "the button is busy while the search waits";
    ASSERT_TRUE(finish_search(app));
    EXPECT_TRUE(app.motion) << "the search took the strip's reading";
    ASSERT_TRUE(app.last_search);
    EXPECT_NEAR(app.calibration_base, kClockError, 0.5);
    EXPECT_EQ(app.frame_readings(), 1u);

    // Another search reads nothing either.
    app.start_offset_search();
    ASSERT_TRUE(finish_search(app));
    EXPECT_EQ(app.frame_readings(), 1u);
  }

  // A reset while the search waits drops it, as it drops a running one.
  GuiApp app;
  open(app, pitch_game_);
  app.start_offset_search();
  app.reset_previews();
  ASSERT_TRUE(finish_search(app));
  EXPECT_FALSE(app.offset_status);
  EXPECT_EQ(app.calibration_base, 0.0);
}

}  // namespace
}  // namespace tarnwick::gui
