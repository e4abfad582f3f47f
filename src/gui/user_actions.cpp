// The handlers behind the window's buttons.
#include "gui/user_actions.h"

namespace tarnwick::gui {

void choose_source(GuiApp& app, std::filesystem::path source) {
  // The window shows the pick under way and offers no other until it is done.
  if (app.loading_source()) return;
  app.source = std::move(source);
  app.load_source();
}

void choose_output_dir(GuiApp& app, std::filesystem::path folder) {
  app.output_dir = std::move(folder);
}

// As with the source, the number is stored first because fetch() takes no argument.
void fetch_game(GuiApp& app, std::uint32_t game_pk) {
  app.game_pk = game_pk;
  app.fetch();
}

void choose_camera_clock(GuiApp& app, CameraClock clock) { app.set_camera_clock(std::move(clock)); }

void type_recording_start(GuiApp& app, std::string text) { app.set_recording_start_text(std::move(text)); }

void choose_timeline(GuiApp& app, TimelineMode mode) { app.set_timeline(mode); }

// The reset comes first so that the new requests belong to the new generation.
void reset_previews_now(GuiApp& app) {
  app.reset_previews();
  app.request_previews_around(app.calibration_offset);
}

}  // namespace tarnwick::gui
