// A private X display (Xvfb) for tests that open real windows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/background_process.h"

namespace tarnwick::testing {

class XvfbDisplay {
 public:
  /// Starts Xvfb on the first free display number from :90 with one
  /// 1280x800x24 screen and no TCP listener; fails the test when none starts.
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool ready() const { return server_ != nullptr; }
  /// ":93", the value for DISPLAY.
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<BackgroundProcess> server_;
  std::string name_;
};

/// An RGB picture of a whole screen.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::string rgb;  ///< width * height * 3 bytes, rows top to bottom

  const unsigned char* pixel(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

/// The root window of `display`, captured with ImageMagick's import; empty on failure.
Screenshot take_screenshot(const std::string& display);
/// Saves the root window of `display` as a PNG file.
bool save_screenshot_png(const std::string& display, const std::filesystem::path& file);

}  // namespace tarnwick::testing
