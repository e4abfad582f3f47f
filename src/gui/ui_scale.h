// The window's sizes are given in points; one point is kUiScale pixels.
#pragma once

namespace tarnwick::gui {

inline constexpr float kUiScale = 1.1f;
/// Body text size in points.
inline constexpr float kFontSizePoints = 15.0f;

constexpr float points(float value) { return value * kUiScale; }

}  // namespace tarnwick::gui
