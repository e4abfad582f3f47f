// Driving a real window from a test the way a user does, with xdotool on the
// display named by DISPLAY: finding it by title, clicking in it, typing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

/// Runs xdotool; its standard output, or nothing when it failed.
std::optional<std::string> xdotool(const std::vector<std::string>& args);

/// The X window titled `title`, waiting up to `limit` for it to show.
std::optional<std::string> wait_for_window(const std::string& title, std::chrono::seconds limit);

/// Waits up to `limit` for the window titled `title` to go.
bool wait_for_window_gone(const std::string& title, std::chrono::seconds limit);

/// Clicks at (`x`, `y`) in the window titled `title`, counted from its top
/// left, or from its right or bottom edge when negative.
bool click_in_window(const std::string& title, int x, int y);

/// Types `text` where the pointer is (without a window manager, keyboard
/// focus follows the pointer), then Return; slowly, as wine drops shifted keys typed fast.
bool type_text(const std::string& text);

}  // namespace tarnwick::testing
