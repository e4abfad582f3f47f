// The window's word on whether the loaded pitches meet the loaded recording,
// worked out afresh each frame from the offset the previews show: the same
// count the run refuses or warns by.
#include "gui/core/gui_app.h"

#include <fmt/format.h>

#include "tarnwick/alignment/coverage.h"

namespace tarnwick::gui {

std::optional<std::string> GuiApp::coverage_line() const {
  const std::shared_ptr<const Recording> laid = laid_recording();
  if (!laid || clips.empty()) return std::nullopt;
  const Coverage coverage = pitch_coverage(*laid, clips, effective_offset());
  if (coverage.inside == 0) {
    return fmt::format("No pitch falls inside the recording, so \"Clip!\" has nothing to cut: {}", coverage.spans);
  }
  return few_pitches_inside(coverage);
}

std::string GuiApp::what_to_check() const {
  return fmt::format("{}, the recording start or the camera clock",
                     loaded_pitch_list.empty() ? "the Game PK" : "the pitch file");
}

}  // namespace tarnwick::gui
