// A background job's progress as the window takes it each frame: every value
// waiting is read at once, and the job is over when it reports 1 or goes away.
#pragma once

#include "tarnwick/channel.h"

namespace tarnwick::gui {

/// Takes every value waiting into `latest`; true once the job has finished:
/// it reported 1, or its end of the channel closed without that (a job that
/// ended so must not leave the window waiting on it forever).
inline bool take_progress(Receiver<float>& progress, float& latest) {
  while (true) {
    auto value = progress.try_recv();
    if (!value) return value.error() == RecvError::Closed;
    latest = *value;
    if (*value >= 1.0f) return true;
  }
}

}  // namespace tarnwick::gui
