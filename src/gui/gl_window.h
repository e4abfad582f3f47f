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
  /// Opens the "Tarnwick" window, hidden until show(); the error describes
  /// what could not be created.
  static std::expected<std::unique_ptr<GlWindow>, std::string> open();
  void show();
  /// Shuts ImGui down and destroys the window with its GL context at once;
  /// GLFW itself stays up until the destructor, which the caller lets run
  /// once no thread of its own is left.
  void close();
  /// close(), then shuts GLFW down.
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
