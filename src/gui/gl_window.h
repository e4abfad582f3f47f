// The native window with its OpenGL 3.3 context and the Dear ImGui context
// drawn into it. Owns GLFW for its whole lifetime.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "gui/fonts.h"
#include "gui/frame_pacer.h"

struct GLFWwindow;

namespace tarnwick::gui {

class GlWindow {
 public:
  /// Opens the "Tarnwick" window; the error describes what could not be created.
  static std::expected<std::unique_ptr<GlWindow>, std::string> open();
  /// Shuts ImGui down and closes the window.
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  bool should_close() const;
  void request_close();

  /// Processes events, waiting as long as nothing needs drawing.
  void wait_for_next_frame();
  /// Makes wait_for_next_frame return; callable from any thread.
  void wake() { pacer_->wake(); }
  void begin_frame();
  /// Renders the ImGui frame; `animating` asks for another frame soon.
  void end_frame(bool animating);

  const Fonts& fonts() const { return fonts_; }

 private:
  explicit GlWindow(GLFWwindow* window);

  GLFWwindow* window_;
  std::unique_ptr<FramePacer> pacer_;
  Fonts fonts_;
};

}  // namespace tarnwick::gui
