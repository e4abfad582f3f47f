// Decides when the window draws: only after input, while something animates,
// and for a few frames after either so ImGui's layout settles. An idle window
// sleeps in the event loop and costs no CPU.
#pragma once

struct GLFWwindow;

namespace tarnwick::gui {

class FramePacer {
 public:
  /// Hooks the window's input callbacks; must run before ImGui installs its
  /// own, which then call through to these.
  explicit FramePacer(GLFWwindow* window);

  /// Processes events, waiting as long as nothing needs drawing.
  void wait_for_next_frame();
  /// Reports the frame just drawn; `animating` asks for frames to keep coming.
  void frame_drawn(bool animating);

  void note_input() { input_seen_ = true; }

 private:
  /// Frames drawn after the last input or animation: ImGui resolves hover,
  /// auto-sizing and popups a frame or two after the event that caused them.
  static constexpr int kSettleFrames = 3;

  bool animating_ = false;
  bool input_seen_ = false;
  int frames_owed_ = kSettleFrames;
};

}  // namespace tarnwick::gui
