// The "Pitch file…" load: the list read on a thread of its own through the
// library's one entry for a run's list, so a large export never stops the
// window, and taken in as a fetched list is.
#include "gui/core/gui_app.h"

#include <fmt/format.h>

#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

void load_on_thread(PitchSource source, CameraClock clock, Sender<Result<PitchList>> answer) {
  (void)answer.send(load_pitch_list(source, clock));
}

}  // namespace

GuiApp::PitchFileLoad::~PitchFileLoad() {
  if (thread.joinable()) thread.join();
}

void GuiApp::load_pitch_file(std::filesystem::path file) {
  if (clip_fetch_ || pitch_file_load_) return;
  PitchSource source;
  source.file = file;
  // The window cuts one game of a file and has no field to pick it by.
  source.options.game_choice = "the window takes a file of one game: save each game's rows in a file of its own, "
                               "or cut it with tarnwick_cli --game-id";
  auto [sender, receiver] = make_channel<Result<PitchList>>(std::nullopt);
  auto& load = pitch_file_load_.emplace();
  load.file = std::move(file);
  load.answer.emplace(std::move(receiver));
  // A Date and Time without UTC columns is read on the clock chosen now.
  load.thread = std::thread(load_on_thread, std::move(source), camera_clock, std::move(sender));
}

void GuiApp::poll_pitch_file() {
  if (!pitch_file_load_) return;
  repaint_requested_ = true;
  auto answer = pitch_file_load_->answer->try_recv();
  if (!answer && answer.error() == RecvError::Empty) return;
  const std::string name = path_text(pitch_file_load_->file.filename());
  pitch_file_load_.reset();
  // The status line shows a fetch's error first: this file's word replaces it.
  fetch_error.reset();
  if (!answer) {
    pitch_file_error = fmt::format("{}: the load ended without an answer", name);
    return;
  }
  if (!*answer) {
    // The clips loaded earlier stay usable after a file that cannot be read.
    pitch_file_error = answer->error().display();
    pitch_file_status.reset();
    return;
  }
  PitchList list = std::move(**answer);
  for (const std::string& line : list.skipped) print_console(stderr, "{}\n", line);
  const std::size_t count = list.clips.size();
  take_clips(std::move(list.clips));
  loaded_game_pk.reset();
  fetched_game_pk.reset();
  loaded_pitch_list = list.identity;
  pitch_file_status = fmt::format("Loaded {} pitches from {}", count, name);
  if (!list.clock_note.empty()) *pitch_file_status += fmt::format(" ({})", list.clock_note);
}

}  // namespace tarnwick::gui
