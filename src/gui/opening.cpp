// Replays the opening arguments through the same handlers as the buttons.
#include "gui/opening.h"

#include <cmath>

#include <fmt/format.h>

#include "gui/user_actions.h"
#include "tarnwick/calibration_offset.h"

namespace tarnwick::gui {

void apply_opening(GuiApp& app, const OpeningState& opening) {
  // First, so the source is read on it once rather than read and then moved.
  if (opening.camera_clock) {
    choose_camera_clock(app, *opening.camera_clock);
  }
  // Before the source and the clips, so the previews are asked for once, at the right offset.
  if (opening.calibration_base) {
    app.set_calibration_base(*opening.calibration_base);
  }
  if (opening.source) {
    choose_source(app, *opening.source);
  }
  if (opening.output_dir) {
    choose_output_dir(app, *opening.output_dir);
  }
  if (opening.game_pk) {
    fetch_game(app, *opening.game_pk);
  }
  // The search starts on the first frame that has a source and clips, now or
  // after the user has picked or fetched what the opening left out.
  if (opening.find_offset) {
    app.find_offset_when_ready = true;
  }
}

}  // namespace tarnwick::gui
