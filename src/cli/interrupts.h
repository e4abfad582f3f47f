// Ctrl-C and termination requests during the cutting: instead of ending the
// program mid-clip they stop the running ffmpeg through a StopSignal, so the
// run can remove what it was writing and say how far it got.
#pragma once

#include "tarnwick/platform/process.h"

namespace tarnwick::cli {

/// Watches for interrupts while it lives; only one exists at a time.
class InterruptWatch {
 public:
  explicit InterruptWatch(StopSignal& stop);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  /// The exit status the interrupt asks for, as shells report the signals:
  /// 130 for Ctrl-C, 143 for a termination request.
  int exit_status() const;
};

}  // namespace tarnwick::cli
