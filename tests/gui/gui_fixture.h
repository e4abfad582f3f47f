// Helpers shared by the desktop core's tests: tiny generated recordings, clips placed
// on them, and a frame loop that drives GuiApp the way the window does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "support/media.h"
#include "support/pitches.h"

namespace tarnwick::gui::testing {

using namespace std::chrono;

/// The instant of the Eastern wall-clock creation time that generated recordings carry
/// (2024-04-07 17:10:03, daylight time: +4 h).
using tarnwick::testing::kRecordingStart;

/// Where the real `tool` (ffmpeg, ffprobe) is on PATH: what a stand-in put on
/// FFMPEG_PATH hands on to when it is not holding anything up.
inline std::string real_tool(const char* tool) {
  return tarnwick::testing::run_tool("sh", {"-c", std::string("command -v ") + tool + " | tr -d '\\n'"});
}

/// A 160x120 test-pattern recording of `seconds`, every frame a key frame.
inline void make_recording(const std::filesystem::path& path, double seconds) {
  std::filesystem::create_directories(path.parent_path());
  tarnwick::testing::VideoParams params;
  params.seconds = seconds;
  tarnwick::testing::make_video(path, params);
}

/// A pitch from `start` to `end` seconds after the recording start.
inline ApiClip pitch(std::string play_id, std::uint32_t inning, milliseconds start, milliseconds end) {
  return tarnwick::testing::make_pitch(std::move(play_id), inning, "Ada Batter", 1, "Ball",
                                       duration<double>(start).count(), duration<double>(end).count());
}

/// Runs the window's frame step until `done` holds; false if it never does.
template <typename Done>
bool run_frames_until(GuiApp& app, Done done) {
  const auto give_up = steady_clock::now() + minutes(2);
  while (!done()) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(5));
    app.step();
  }
  return true;
}

/// Polls only `poll` until `busy` is over: the record as the window has it
/// once that answer is taken, before anything else the frame would take.
template <typename Poll, typename Busy>
void wait_for_answer(GuiApp& app, Poll poll, Busy busy) {
  const auto give_up = steady_clock::now() + minutes(2);
  while ((app.*busy)()) {
    ASSERT_LT(steady_clock::now(), give_up) << "no answer";
    std::this_thread::sleep_for(milliseconds(2));
    (app.*poll)();
  }
}

/// load_source and the load's answer taken.
inline void load_now(GuiApp& app) {
  app.load_source();
  wait_for_answer(app, &GuiApp::poll_source_load, &GuiApp::loading_source);
}

/// The answer of a load under way taken (one that a choice started).
inline void finish_loading(GuiApp& app) { wait_for_answer(app, &GuiApp::poll_source_load, &GuiApp::loading_source); }

/// fetch and the service's answer taken.
inline void fetch_now(GuiApp& app) {
  app.fetch();
  wait_for_answer(app, &GuiApp::poll_fetch, &GuiApp::fetching);
}

/// Drops a channel end now, as a thread or window going away would.
template <typename Handle>
void release(Handle& handle) {
  [[maybe_unused]] Handle gone = std::move(handle);
}

/// The width stored in a PNG's header chunk.
inline std::uint32_t png_width(const std::vector<std::uint8_t>& png) {
  if (png.size() < 24) return 0;
  return (std::uint32_t{png[16]} << 24) | (std::uint32_t{png[17]} << 16) | (std::uint32_t{png[18]} << 8) |
         std::uint32_t{png[19]};
}

}  // namespace tarnwick::gui::testing
