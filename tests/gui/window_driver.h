// Driving a window from outside, as a user would, for both window tests:
// xdotool finds windows and clicks in them, and the tests close the window at
// each stage of its work.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_folder.h"
#include "support/background_process.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::testing {

/// Runs xdotool; its standard output, or nothing when it failed.
inline std::optional<std::string> xdotool(const std::vector<std::string>& args) {
  auto ran = run_captured("xdotool", args);
  if (!ran || !ran->status.success()) return std::nullopt;
  return ran->out;
}

/// The shown X window titled `title`, waiting up to `limit` for it to show.
inline std::optional<std::string> wait_for_window(const std::string& title, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  do {
    if (auto found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})) {
      return found->substr(0, found->find('\n'));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < give_up);
  return std::nullopt;
}

/// Waits up to `limit` for the window titled `title` to go.
inline bool wait_for_window_gone(const std::string& title, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

/// Clicks at (`x`, `y`) in the window titled `title`, counted from its top
/// left, or from its right or bottom edge when negative.
inline bool click_in_window(const std::string& title, int x, int y) {
  auto window = wait_for_window(title, std::chrono::seconds(30));
  if (!window) return false;
  auto geometry = xdotool({"getwindowgeometry", "--shell", *window});
  if (!geometry) return false;
  int width = 0;
  int height = 0;
  std::istringstream lines(*geometry);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
    if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
  }
  if (x < 0) x += width;
  if (y < 0) y += height;
  // The pointer rests before the press, so the window has seen it hover the button.
  return xdotool({"mousemove", "--window", *window, std::to_string(x), std::to_string(y), "sleep", "0.5",
                  "click", "1"})
      .has_value();
}

/// Clicks as click_in_window until `happened`, waiting up to `limit` after
/// each of at most three clicks: on a loaded machine a click can go unseen by
/// a window that has not drawn a frame since the pointer came.
inline bool click_until(const std::string& title, int x, int y, std::chrono::seconds limit,
                        const std::function<bool()>& happened) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!click_in_window(title, x, y)) return false;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    do {
      if (happened()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < give_up);
  }
  return false;
}

/// Types `text` where the pointer is (without a window manager, keyboard
/// focus follows the pointer); wine drops shifted keys typed fast.
inline bool type_text(const std::string& text) {
  return xdotool({"type", "--delay", "200", text}).has_value() && xdotool({"key", "Return"}).has_value();
}

/// The clips under `output`, relative to it; half-written ones included. The
/// run's own lock, settings and playlist files and the clip sheet are not clips.
inline std::set<std::string> files_under(const std::filesystem::path& output) {
  std::set<std::string> found;
  std::error_code error;
  using std::filesystem::recursive_directory_iterator;
  for (auto it = recursive_directory_iterator(output, error); !error && it != recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = std::filesystem::relative(it->path(), output).string();
    if (it->is_regular_file() && !it->path().filename().string().starts_with(".tarnwick") &&
        !testing::beside_the_clips(name)) {
      found.insert(name);
    }
  }
  return found;
}

/// Waits up to `limit` for `text` in the program's log; the log's text from it on.
inline std::optional<std::string> wait_for_log(const std::filesystem::path& log, const std::string& text,
                                               std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  do {
    const std::string read = read_file(log);
    if (auto at = read.find(text); at != std::string::npos) return read.substr(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < give_up);
  return std::nullopt;
}

/// Waits up to `limit` for `done`, checking every 100 ms while `program` runs.
inline bool wait_while_running(BackgroundProcess& program, std::chrono::seconds limit,
                               const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (program.running() && std::chrono::steady_clock::now() < give_up) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

/// What the window is doing when it is closed.
enum class Stage {
  Idle,             ///< opened without arguments, nothing to do
  PreviewsLoading,  ///< the preview workers are still grabbing frames
  ClipJob,          ///< a clip job is cutting, its first clip begun or done
  AllDone,          ///< the clip job has printed "All done!"
};

inline std::string stage_name(const ::testing::TestParamInfo<Stage>& info) {
  switch (info.param) {
    case Stage::Idle: return "Idle";
    case Stage::PreviewsLoading: return "PreviewsLoading";
    case Stage::ClipJob: return "ClipJob";
    case Stage::AllDone: return "AllDone";
  }
  return "Unknown";
}

}  // namespace tarnwick::testing
