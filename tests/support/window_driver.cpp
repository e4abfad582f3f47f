/*
 * Finds and operates windows through separate xdotool runs, each giving its output or nothing on
 * failure. The waiting functions poll a title search and take a failed run to mean that no such
 * window is there. Clicking first waits for its window, then uses the id found.
 */
#include "support/window_driver.h"

#include <sstream>
#include <thread>

#include "tarnwick/process.h"

namespace tarnwick::testing {

using namespace std::chrono_literals;

std::optional<std::string> xdotool(const std::vector<std::string>& args) {
  auto ran = run_captured("xdotool", args);
  if (!ran || !ran->status.success()) return std::nullopt;
  return ran->out;
}

std::optional<std::string> wait_for_window(const std::string& title, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // The search runs before the clock is checked, so even a limit of zero looks once. The title is
  // used as a regular expression, anchored so that longer titles containing it do not match.
  do {
    if (auto found = xdotool({"search", "--name", "^" + title + "$"})) {
      // Search prints one id a line; the first is taken when several windows match.
      return found->substr(0, found->find('\n'));
    }
    std::this_thread::sleep_for(200ms);
  } while (std::chrono::steady_clock::now() < give_up);
  return std::nullopt;
}

bool wait_for_window_gone(const std::string& title, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (xdotool({"search", "--name", "^" + title + "$"})) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

bool click_in_window(const std::string& title, int x, int y) {
  auto window = wait_for_window(title, 30s);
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
  // In a window 800 wide, -1 becomes 799, its last column.
  if (x < 0) x += width;
  if (y < 0) y += height;
  // The pointer rests before the press, so the window has seen it hover the button.
  return xdotool({"mousemove", "--window", *window, std::to_string(x), std::to_string(y), "sleep", "0.5",
                  "click", "1"})
      .has_value();
}

bool type_text(const std::string& text) {
  // Return is pressed only when the typing succeeded.
  return xdotool({"type", "--delay", "120", text}).has_value() && xdotool({"key", "Return"}).has_value();
}

}  // namespace tarnwick::testing
