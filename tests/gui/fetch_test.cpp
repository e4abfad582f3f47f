// The "Fetch" button's state changes against a real clip-data service on loopback,
// and the rule that decides when "Clip!" can be pressed.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>
#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using namespace tarnwick::gui::testing;

/// Serves /api/{pk}/clips: the listed Game PKs get their clips, every other one a 404.
class ClipService {
 public:
  explicit ClipService(std::map<std::string, std::string> games)
      : games_(std::move(games)), server_([this](httplib::Server& server) {
          server.Get(R"(/api/(\d+)/clips)", [this](const httplib::Request& request, httplib::Response& response) {
            const auto game = games_.find(request.matches[1].str());
            if (game == games_.end()) {
              response.status = 404;
              return;
            }
            response.set_content(game->second, "application/json");
          });
        }) {}

  std::string url() const { return server_.url(); }
  int requests() const { return server_.requests(); }

 private:
  std::map<std::string, std::string> games_;
  tarnwick::testing::LoopbackHttpServer server_;
};

// Pitches well after the end of the generated recordings: each offset then has a single
// preview frame to grab (the clamped end of the first clip), which keeps these tests quick.
constexpr const char* kTwoPitches = R"({"clips": [
  {"play_id": "p-1", "batter_name": "Ada Batter", "inning": 1, "pitch_number": 1,
   "pitch_result": "Ball", "start_time": "2024-04-07T21:20:03.500Z", "end_time": "2024-04-07T21:20:04Z"},
  {"play_id": "p-2", "batter_name": "Bo Hitter", "inning": 2, "pitch_number": null,
   "start_time": "2024-04-07T21:20:04.500Z", "end_time": "2024-04-07T21:20:05Z"}]})";

class Fetch : public ::testing::Test {
 protected:
  GuiOptions options() const { return GuiOptions{service_.url(), std::chrono::seconds(10)}; }

  ClipService service_{{{"745", kTwoPitches}, {"746", kTwoPitches}}};
};

TEST_F(Fetch, FailureAfterSuccessKeepsTheClipsAndRefetchingTheLoadedGameAsksNothing) {
  TempDir dir;
  make_recording(dir / "game.mp4", 2.0);
  GuiApp app(options());
  app.source = dir / "game.mp4";
  load_now(app);
  ASSERT_TRUE(app.recording_start());
  const std::uint64_t after_load = app.preview_generation;

  app.game_pk = 745;
  fetch_now(app);
  EXPECT_EQ(service_.requests(), 1);
  ASSERT_EQ(app.clips.size(), 2u);
  EXPECT_EQ(app.clips[1].play_id, "p-2");
  EXPECT_EQ(app.loaded_game_pk, 745u);
  EXPECT_EQ(app.fetched_game_pk, 745u);
  EXPECT_FALSE(app.fetch_error);
  EXPECT_EQ(app.preview_generation, after_load + 1) << "a source is loaded, so previews start over";
  EXPECT_FALSE(app.in_flight.empty());

  app.game_pk = 999;
  fetch_now(app);
  EXPECT_EQ(service_.requests(), 2);
  EXPECT_EQ(app.fetch_error, ClipFetchError::not_found(999));
  EXPECT_FALSE(app.fetched_game_pk);
  EXPECT_EQ(app.clips.size(), 2u);
  EXPECT_EQ(app.loaded_game_pk, 745u);
  EXPECT_EQ(app.preview_generation, after_load + 1) << "a failed fetch leaves the previews alone";

  // Back to the loaded game: no request, the red status stays, the previews start over.
  app.game_pk = 745;
  fetch_now(app);
  EXPECT_EQ(service_.requests(), 2);
  EXPECT_EQ(app.fetch_error, ClipFetchError::not_found(999));
  EXPECT_FALSE(app.fetched_game_pk);
  EXPECT_EQ(app.preview_generation, after_load + 2);
  EXPECT_FALSE(app.in_flight.empty());
}

// A picked pitch is a place in the list and a curve is of its pitches: another
// game's list takes both away, whether a source is loaded or not.
TEST_F(Fetch, AnotherGameDropsThePickedPitchAndTheCurve) {
  struct Case {
    const char* what;
    bool source;
    std::uint32_t then;  ///< the Game PK fetched after 745
    bool kept;
  };
  const Case cases[] = {
      {"another game, before any source", false, 746, false},
      {"another game, with a source", true, 746, false},
      {"a failed fetch", true, 999, true},
      {"the loaded game again, before any source", false, 745, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    GuiApp app(options());
    if (c.source) {
      make_recording(dir / "game.mp4", 2.0);
      app.source = dir / "game.mp4";
      load_now(app);
      ASSERT_TRUE(app.recording_start());
    }
    app.game_pk = 745;
    fetch_now(app);
    ASSERT_EQ(app.clips.size(), 2u);
    app.pick_pitch(1);
    app.last_search.emplace().curve = {{12.0, 9.0}};

    app.game_pk = c.then;
    fetch_now(app);
    EXPECT_EQ(app.picked_pitch.has_value(), c.kept);
    EXPECT_EQ(app.last_search.has_value(), c.kept);
  }
}

TEST_F(Fetch, BeforeAnySourceOnlyTheClipsChange) {
  GuiApp app(options());
  app.game_pk = 745;
  fetch_now(app);
  EXPECT_EQ(app.fetched_game_pk, 745u);
  EXPECT_EQ(app.clips.size(), 2u);
  EXPECT_EQ(app.preview_generation, 0u);
  EXPECT_TRUE(app.in_flight.empty());
  EXPECT_TRUE(app.pending_jobs.empty());
}

TEST_F(Fetch, UnreachableServiceIsANetworkError) {
  GuiOptions unreachable = options();
  {
    // A port that was just in use and is now closed refuses connections.
    ClipService gone({});
    unreachable.api_base_url = gone.url();
  }
  GuiApp app(unreachable);
  fetch_now(app);
  EXPECT_EQ(app.fetch_error, ClipFetchError::network());
  EXPECT_FALSE(app.loaded_game_pk);
  EXPECT_TRUE(app.clips.empty());
}

// A service that takes the request and does not answer until the test lets it:
// the window goes on drawing meanwhile, shows the fetch under way, ignores a
// second click, and takes the answer as the blocking call would have.
TEST(FetchInBackground, TheWindowKeepsDrawingWhileTheServiceDoesNotAnswer) {
  std::mutex mutex;
  std::condition_variable changed;
  bool received = false;
  bool answer = false;
  tarnwick::testing::LoopbackHttpServer service([&](httplib::Server& server) {
    server.Get(R"(/api/(\d+)/clips)", [&](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex);
      received = true;
      changed.notify_all();
      changed.wait(lock, [&] { return answer; });
      response.set_content(kTwoPitches, "application/json");
    });
  });
  TempDir dir;
  make_recording(dir / "game.mp4", 2.0);
  // Longer than any wait here: only the answer ends this fetch.
  GuiApp app(GuiOptions{service.url(), std::chrono::minutes(10)});
  app.source = dir / "game.mp4";
  load_now(app);
  const std::uint64_t after_load = app.preview_generation;
  // Whatever fails below, the service answers before the window is dropped,
  // which waits for its fetch.
  const auto let_answer = [&] {
    {
      std::lock_guard lock(mutex);
      answer = true;
    }
    changed.notify_all();
  };
  struct AnswerOnExit {
    std::function<void()> let;
    ~AnswerOnExit() { let(); }
  } const answers{let_answer};

  app.game_pk = 745;
  app.fetch();
  EXPECT_TRUE(app.fetching()) << "the click returns at once";
  {
    // Bounded, so a fetch that never reaches the service fails here rather than at CTest's limit.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(2), [&] { return received; }));
  }
  // The request is with the service, which holds it: frames go on.
  for (int frame = 0; frame < 20; ++frame) {
    app.step();
    EXPECT_TRUE(app.fetching());
    EXPECT_TRUE(app.take_repaint_request()) << "the spinner keeps the window drawing";
  }
  app.fetch();
  EXPECT_EQ(service.requests(), 1) << "a second click while one waits is ignored";
  EXPECT_TRUE(app.clips.empty());
  EXPECT_FALSE(app.fetched_game_pk);

  // A window whose fetch gives up on the silent service: it draws on until
  // the timeout ends the fetch, then shows it as any failed fetch.
  {
    GuiApp impatient(GuiOptions{service.url(), std::chrono::milliseconds(500)});
    impatient.game_pk = 745;
    impatient.fetch();
    ASSERT_TRUE(impatient.fetching());
    ASSERT_TRUE(run_frames_until(impatient, [&] { return !impatient.fetching(); }));
    ASSERT_TRUE(impatient.fetch_error);
    EXPECT_EQ(*impatient.fetch_error, ClipFetchError::timeout());
    EXPECT_TRUE(impatient.clips.empty());
  }

  let_answer();
  ASSERT_TRUE(run_frames_until(app, [&] { return !app.fetching(); }));
  EXPECT_EQ(app.clips.size(), 2u);
  EXPECT_EQ(app.fetched_game_pk, 745u);
  EXPECT_EQ(app.preview_generation, after_load + 1) << "a source is loaded, so previews start over";
  app.take_repaint_request();
  app.poll_fetch();
  EXPECT_FALSE(app.take_repaint_request()) << "done: no more frames asked for";
}

TEST(ClipButton, EnabledOnlyWithSourceOutputClipsAndRecordingStart) {
  GuiApp app;
  EXPECT_FALSE(app.clip_enabled());
  EXPECT_TRUE(app.show_output_hint());

  app.output_dir = "/tmp/clips";
  EXPECT_FALSE(app.clip_enabled());
  EXPECT_FALSE(app.show_output_hint());

  app.source = "/tmp/game.mp4";
  app.clips = {pitch("a", 1, 0ms, 1000ms)};
  // A recording whose start is read, as a load leaves it.
  auto started = std::make_shared<Recording>();
  started->files = {"/tmp/game.mp4"};
  started->info.file_durations = {2.0};
  started->info.recording_start = kRecordingStart;
  started->file_starts = {0.0};
  app.recording = started;
  EXPECT_TRUE(app.clip_enabled());

  // Each condition alone withholds the button.
  app.source.reset();
  EXPECT_FALSE(app.clip_enabled());
  app.source = "/tmp/game.mp4";
  app.clips.clear();
  EXPECT_FALSE(app.clip_enabled());
  app.clips = {pitch("a", 1, 0ms, 1000ms)};
  app.recording.reset();
  EXPECT_FALSE(app.clip_enabled());
  app.recording = started;
  app.output_dir.reset();
  EXPECT_FALSE(app.clip_enabled());
  EXPECT_TRUE(app.show_output_hint());
}

}  // namespace
}  // namespace tarnwick::gui
