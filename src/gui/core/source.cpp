// The loaded recording on the window's side: the source opened on a thread
// of its own, its starts read again on another clock, start or timeline
// without a new probe, and the recording's fields as the window reads them.
#include "gui/core/gui_app.h"

#include <cstdio>

#include <fmt/format.h>

#include "tarnwick/platform/console.h"

namespace tarnwick::gui {
namespace {

const std::vector<std::filesystem::path> kNoFiles;
const std::vector<double> kNoSeconds;

void open_source(std::filesystem::path source, CameraClock clock, TimelineMode timeline,
                 std::optional<GivenStart> given_start, Sender<Result<Recording>> answer) {
  (void)answer.send(open_recording(source, clock, timeline, given_start));
}

}  // namespace

bool same_laying(const std::shared_ptr<const Recording>& a, const std::shared_ptr<const Recording>& b) {
  if (!a || !b) return false;
  return a == b || (a->files == b->files && a->file_starts == b->file_starts);
}

const std::vector<std::filesystem::path>& GuiApp::input_files() const { return recording ? recording->files : kNoFiles; }

const std::vector<double>& GuiApp::file_durations() const {
  return recording ? recording->info.file_durations : kNoSeconds;
}

std::optional<UtcInstant> GuiApp::recording_start() const {
  if (!recording || starts_unread_) return std::nullopt;
  return recording->info.recording_start;
}

const std::vector<double>& GuiApp::file_starts() const {
  return recording && !starts_unread_ ? recording->file_starts : kNoSeconds;
}

std::optional<std::string> GuiApp::timeline_error() const {
  if (!recording || starts_unread_ || !recording->timeline_error) return std::nullopt;
  return recording->timeline_error->display();
}

std::shared_ptr<const Recording> GuiApp::laid_recording() const {
  const std::vector<double>& starts = file_starts();
  if (starts.empty() || starts.size() != recording->files.size()) return nullptr;
  return recording;
}

GuiApp::SourceLoad::~SourceLoad() {
  if (thread.joinable()) thread.join();
}

void GuiApp::load_source() {
  // One load at a time: the window shows it under way and takes no other pick.
  if (!source || source_load_) return;
  reset_previews();

  // The old timeline does not fit the new files: cutting them on it would put
  // every clip in the wrong place, so it goes now and "Clip!" waits for a good load.
  recording.reset();
  starts_unread_ = false;
  source_error.reset();
  take_recording();
  start_motion_read();

  auto [sender, receiver] = make_channel<Result<Recording>>(std::nullopt);
  auto& load = source_load_.emplace();
  load.camera_clock = camera_clock;
  load.given_start = given_start;
  load.timeline = timeline;
  load.answer.emplace(std::move(receiver));
  load.thread = std::thread(open_source, *source, camera_clock, timeline, given_start, std::move(sender));
}

void GuiApp::poll_source_load() {
  if (!source_load_) return;
  // The spinner turns until the answer is drawn, without user input.
  repaint_requested_ = true;
  auto answer = source_load_->answer->try_recv();
  if (!answer && answer.error() == RecvError::Empty) return;
  // A clock, start or timeline chosen while the files were probed: they are
  // read again on it, as a pick made after the choice would have read them.
  const bool changed = source_load_->camera_clock != camera_clock || source_load_->given_start != given_start ||
                       source_load_->timeline != timeline;
  source_load_.reset();
  if (changed) {
    load_source();
    return;
  }
  if (!answer) {
    take_opened(std::unexpected(Error::text("The source's load ended without an answer")));
    return;
  }
  take_opened(std::move(*answer));
}

void GuiApp::take_opened(Result<Recording> opened) {
  if (!opened) {
    source_error = opened.error().display();
    print_console(stderr, "{}\n", *source_error);
    recording.reset();
    starts_unread_ = false;
    take_recording();
    start_motion_read();
    return;
  }
  for (const std::string& line : opened->file_notes) print_console(stdout, "{}\n", line);
  recording = std::make_shared<const Recording>(std::move(*opened));
  starts_unread_ = false;
  source_error.reset();
  take_recording();
  start_motion_read();

  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::set_camera_clock(CameraClock clock) {
  if (clock == camera_clock) return;
  // A fixed offset chosen anywhere else (the opening arguments) shows in the field too.
  if (clock.is_fixed_offset()) fixed_offset_text = clock.name();
  camera_clock = std::move(clock);
  reread_starts();
}

void GuiApp::set_given_start(std::optional<GivenStart> start) {
  if (start == given_start) return;
  given_start = std::move(start);
  reread_starts();
}

void GuiApp::set_recording_start_text(std::string text) {
  recording_start_text = std::move(text);
  if (recording_start_text.empty()) {
    set_given_start(std::nullopt);
  } else if (auto start = parse_recording_start(recording_start_text)) {
    set_given_start(std::move(*start));
  }
}

void GuiApp::reread_starts() {
  // The dates are read already: reading them on another clock probes nothing,
  // so it is done here on the window's thread.
  if (!recording) {
    // Nothing has been read: either nothing is loaded, or the last load
    // failed, perhaps because of the old clock; then the new one gets a try.
    // A load under way reads the files again on the new choice when it answers.
    if (source && source_error) load_source();
    return;
  }
  // Every preview was placed on the old start, exactly as with a new source.
  reset_previews();
  auto read = read_starts_again(*recording, camera_clock, given_start);
  if (!read) {
    source_error = read.error().display();
    print_console(stderr, "{}\n", *source_error);
    // The dates stay read, so that another clock can be tried.
    starts_unread_ = true;
    source_warning.reset();
    start_motion_read();
    return;
  }
  recording = std::make_shared<const Recording>(std::move(*read));
  starts_unread_ = false;
  source_error.reset();
  take_recording();
  start_motion_read();
  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::set_timeline(TimelineMode mode) {
  if (mode == timeline) return;
  timeline = mode;
  // Every preview was placed on the old timeline.
  reset_previews();
  if (recording) {
    // Kept even while the clock fits no file, so that a clock that fits later lays them on this timeline.
    recording = std::make_shared<const Recording>(lay_on_timeline(*recording, timeline));
    if (!starts_unread_) take_recording();
  }
  start_motion_read();
  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::take_recording() {
  source_warning.reset();
  if (!recording) return;
  // The console hears every warning; the window has one line for them.
  for (const std::string& line : recording->start_notes) print_console(stdout, "{}\n", line);
  for (const std::string& line : recording->warnings) print_console(stderr, "{}\n", line);
  if (recording->warnings.empty() && recording->info.date_sources.front() == DateSource::ModificationTime) {
    // A start the file system gave is worth checking before anything is cut.
    source_warning = recording->start_notes.front();
  } else if (!recording->warnings.empty()) {
    source_warning = recording->warnings.front();
    if (recording->warnings.size() > 1) {
      *source_warning += fmt::format(" (and {} more on the console)", recording->warnings.size() - 1);
    }
  }
  if (recording->timeline_error) print_console(stderr, "{}\n", recording->timeline_error->display());
}

}  // namespace tarnwick::gui
