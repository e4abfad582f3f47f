// Decides when the window draws: only after input, while something animates,
// after a wake-up from another thread, and for a few frames after any of them
// so ImGui's layout settles. An idle window sleeps in the event loop and costs
// no CPU, even where the system wakes it now and then with messages of its
// own (wine does, a few times a second).
#pragma once

#include <atomic>

struct GLFWwindow;

namespace tarnwick::gui {

class FramePacer {
 public:
  /// Hooks the window's input callbacks; must run before ImGui installs its
  /// own, which then call through to these.
  explicit FramePacer(GLFWwindow* window);

  /// Processes events, waiting as long as nothing needs drawing and the
  /// window is not asked to close.
  void wait_for_next_frame();
  /// Makes the waiting window thread return for one frame; callable from any thread.
  void wake();
  /// Reports the frame just drawn; `animating` asks for frames to keep coming.
  void frame_drawn(bool animating);

  void note_input() { input_seen_ = true; }

 private:
  /// Frames drawn after the last input or animation: ImGui resolves hover,
  /// auto-sizing and popups a frame or two after the event that caused them.
  static constexpr int kSettleFrames = 3;

  GLFWwindow* window_;
  bool animating_ = false;
  bool input_seen_ = false;
  std::atomic<bool> woken_ = false;
  int frames_owed_ = kSettleFrames;
};

}  // namespace tarnwick::gui
