// The "Fetch" button and the rule for when "Clip!" may be pressed.
#include "gui/core/gui_app.h"

namespace tarnwick::gui {

void GuiApp::fetch() {
  const std::uint32_t pk = game_pk;
  // The clips of this Game PK are already here: asking again would only repeat the
  // answer, so the status line stays as it is and only the previews start over.
  if (loaded_game_pk != pk) {
    const ClipClient client = options_.api_base_url
                                  ? ClipClient(*options_.api_base_url, pk, options_.fetch_timeout)
                                  : ClipClient(pk, options_.fetch_timeout);
    auto fetched = fetch_clips(client);
    if (!fetched) {
      // The clips loaded earlier stay usable after a failed fetch.
      fetch_error = std::move(fetched.error());
      fetched_game_pk.reset();
      return;
    }
    clips = std::move(*fetched);
    // The picked pitch was a place in the old list, and the curve was the old
    // pitches' against the recording: neither says anything about these.
    picked_pitch.reset();
    last_search.reset();
    loaded_game_pk = pk;
    fetch_error.reset();
    fetched_game_pk = pk;
  }
  if (recording_start) {
    reset_previews();
    request_previews_around(calibration_offset);
  }
}

bool GuiApp::clip_enabled() const {
  return source && output_dir && !clips.empty() && recording_start && !timeline_error;
}

bool GuiApp::show_output_hint() const { return !output_dir; }

}  // namespace tarnwick::gui
