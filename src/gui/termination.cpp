// The part of the termination watch both platforms share: the notice to the
// window's thread.
#include "gui/termination.h"

namespace tarnwick::gui {

void TerminationWatch::notify() {
  (void)notice_.first.send(true);
  wake_();
}

bool TerminationWatch::requested() {
  if (!requested_ && notice_.second.try_recv()) requested_ = true;
  return requested_;
}

}  // namespace tarnwick::gui
