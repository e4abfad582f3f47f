// Turns SIGTERM into an ordinary window close, so that a terminated program
// still shuts down in order: the window goes, the preview workers are joined
// and a running clip job finishes its clips.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

#include "tarnwick/channel.h"

namespace tarnwick::gui {

class TerminationWatch {
 public:
  /// Installs the SIGTERM handler; `wake` is called from a helper thread after
  /// the signal arrived and must be thread-safe (glfwPostEmptyEvent is).
  explicit TerminationWatch(std::function<void()> wake);
  /// Restores the previous handler and joins the helper thread.
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

  /// Whether SIGTERM has arrived; stays true once it has.
  bool requested();

 private:
  void watch();

  std::function<void()> wake_;
  // The helper thread tells the window through a channel like every other thread.
  std::pair<Sender<bool>, Receiver<bool>> notice_ = make_channel<bool>(std::nullopt);
  bool requested_ = false;
  struct sigaction previous_ {};
  int pipe_read_ = -1;
  int pipe_write_ = -1;
  std::thread watcher_;
};

}  // namespace tarnwick::gui
