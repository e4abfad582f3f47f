// The "Fetch" button, its request on a thread of its own so that a slow
// service never stops the window, and the rule for when "Clip!" may be pressed.
#include "gui/core/gui_app.h"

namespace tarnwick::gui {
namespace {

using FetchAnswer = std::expected<std::vector<ApiClip>, ClipFetchError>;

void fetch_on_thread(ClipClient client, Sender<FetchAnswer> answer) { (void)answer.send(fetch_clips(client)); }

}  // namespace

GuiApp::ClipFetch::~ClipFetch() {
  if (thread.joinable()) thread.join();
}

void GuiApp::fetch() {
  // One request at a time: the window shows it under way and ignores another click.
  if (clip_fetch_ || pitch_file_load_) return;
  const std::uint32_t pk = game_pk;
  // The clips of this Game PK are already here: asking again would only repeat the
  // answer, so the status line stays as it is and only the previews start over.
  if (loaded_game_pk == pk) {
    restart_previews_on_clips();
    return;
  }
  ClipClient client = options_.api_base_url ? ClipClient(*options_.api_base_url, pk, options_.fetch_timeout)
                                            : ClipClient(pk, options_.fetch_timeout);
  auto [sender, receiver] = make_channel<FetchAnswer>(std::nullopt);
  auto& request = clip_fetch_.emplace();
  request.game_pk = pk;
  request.answer.emplace(std::move(receiver));
  request.thread = std::thread(fetch_on_thread, std::move(client), std::move(sender));
}

void GuiApp::poll_fetch() {
  if (!clip_fetch_) return;
  // The spinner turns until the answer is drawn, without user input.
  repaint_requested_ = true;
  auto answer = clip_fetch_->answer->try_recv();
  if (!answer && answer.error() == RecvError::Empty) return;
  // The Game PK asked for, not whatever the field was edited to since.
  const std::uint32_t pk = clip_fetch_->game_pk;
  clip_fetch_.reset();
  take_fetched(pk, answer ? std::move(*answer) : FetchAnswer(std::unexpected(ClipFetchError::network())));
}

void GuiApp::take_fetched(std::uint32_t pk, FetchAnswer fetched) {
  if (!fetched) {
    // The clips loaded earlier stay usable after a failed fetch.
    fetch_error = std::move(fetched.error());
    fetched_game_pk.reset();
    return;
  }
  take_clips(std::move(*fetched));
  loaded_game_pk = pk;
  fetched_game_pk = pk;
  loaded_pitch_list.clear();
}

void GuiApp::take_clips(std::vector<ApiClip> list) {
  clips = std::move(list);
  // The picked pitch was a place in the old list, and the curve was the old
  // pitches' against the recording: neither says anything about these.
  picked_pitch.reset();
  last_search.reset();
  fetch_error.reset();
  pitch_file_error.reset();
  pitch_file_status.reset();
  restart_previews_on_clips();
}

void GuiApp::restart_previews_on_clips() {
  if (!recording_start()) return;
  reset_previews();
  request_previews_around(calibration_offset);
}

bool GuiApp::clip_enabled() const {
  return source && output_dir && !clips.empty() && recording_start() && !timeline_error();
}

bool GuiApp::show_output_hint() const { return !output_dir; }

}  // namespace tarnwick::gui
