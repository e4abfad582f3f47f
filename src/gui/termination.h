// Turns a request to end the program from outside the window into an
// ordinary window close, so that the program still shuts down in order: the
// window goes, the preview workers are joined and a running clip job finishes
// its clips. On Linux the request is SIGTERM (termination_posix.cpp); on
// Windows it is Ctrl-C or Ctrl-Break in the console (termination_windows.cpp),
// while WM_CLOSE already arrives as GLFW's own close.
#pragma once

#include <functional>
#include <memory>

#include "tarnwick/channel.h"

namespace tarnwick::gui {

class TerminationWatch {
 public:
  /// Installs the handler; `wake` is called from a helper thread after the
  /// request arrived and must be thread-safe.
  explicit TerminationWatch(std::function<void()> wake);
  /// Restores the previous handling and joins the helper thread.
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

  /// Whether the request has arrived; stays true once it has.
  bool requested();

 private:
  /// The platform's handler registration and helper thread.
  struct Platform;

  /// Called on the helper thread for every request.
  void notify();

  std::function<void()> wake_;
  // The helper thread tells the window through a channel like every other thread.
  std::pair<Sender<bool>, Receiver<bool>> notice_ = make_channel<bool>(std::nullopt);
  bool requested_ = false;
  std::unique_ptr<Platform> platform_;
};

}  // namespace tarnwick::gui
