// Replays the opening arguments through the same handlers as the buttons.
#include "gui/opening.h"

#include "gui/user_actions.h"

namespace tarnwick::gui {

void apply_opening(GuiApp& app, const OpeningState& opening) {
  // First, so the source is read on it once rather than read and then moved.
  if (opening.camera_clock) {
    choose_camera_clock(app, *opening.camera_clock);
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
}

}  // namespace tarnwick::gui
