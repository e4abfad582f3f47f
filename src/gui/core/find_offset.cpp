// "Find offset": the offset search on a thread of its own, on copies of the
// loaded files and clips, and the window's side that takes its answer.
#include "gui/core/gui_app.h"

#include <fmt/format.h>

#include "tarnwick/alignment/coverage.h"
#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/platform/console.h"

namespace tarnwick::gui {

namespace {

/// Everything a search reads, copied from the window when it starts.
struct OffsetSearchJob {
  /// Laid on the window's timeline.
  std::shared_ptr<const Recording> recording;
  std::vector<ApiClip> clips;
  /// The frames the strip has read already, when they are of these files and starts.
  std::shared_ptr<const MotionReading> motion;
};

void run_offset_search(OffsetSearchJob job, const StopSignal* stop, Sender<OffsetSearchAnswer> answer) {
  // The frames are laid where the previews and the cuts take them from.
  if (job.motion) {
    (void)answer.send(search_recording_offset(*job.recording, job.motion->frames, job.clips));
    return;
  }
  (void)answer.send(find_calibration_offset(*job.recording, job.clips, stop));
}

}  // namespace

GuiApp::OffsetSearch::~OffsetSearch() {
  if (!thread.joinable()) return;
  // The files still to be read are not worth waiting for.
  stop->request();
  thread.join();
}

bool GuiApp::find_offset_enabled() const {
  return !offset_search_ && source && laid_recording() && !clips.empty();
}

void GuiApp::start_offset_search() {
  if (!find_offset_enabled()) return;
  // The search looks only so far either way: pitches of another day or game
  // are said at once with both spans, rather than after reading every frame
  // as an offset that does not stand out.
  if (auto refused = beyond_search_reach(*laid_recording(), clips, what_to_check())) {
    offset_status.reset();
    offset_error = refused->display();
    print_console(stderr, "{}\n", *offset_error);
    return;
  }
  auto& search = offset_search_.emplace();
  search.generation = preview_generation;
  search.stop = std::make_unique<StopSignal>();
  offset_status.reset();
  offset_error.reset();
  launch_offset_search();
}

void GuiApp::launch_offset_search() {
  if (motion_read_is_current()) {
    // The strip is reading these very frames: the search waits for them
    // rather than read every index a second time.
    if (motion_read_) return;
    if (motion_error) {
      // The search would fail on the same index; the strip has said why already.
      offset_error = *motion_error;
      offset_search_.reset();
      return;
    }
  }
  OffsetSearch& search = *offset_search_;
  auto [sender, receiver] = make_channel<OffsetSearchAnswer>(std::nullopt);
  std::shared_ptr<const Recording> laid = laid_recording();
  const bool read = motion && same_laying(motion->recording, laid);
  if (!read) ++frame_readings_;
  OffsetSearchJob job{std::move(laid), clips, read ? motion : nullptr};
  search.answer.emplace(std::move(receiver));
  search.thread = std::thread(run_offset_search, std::move(job), search.stop.get(), std::move(sender));
}

void GuiApp::poll_offset_search() {
  if (find_offset_when_ready && find_offset_enabled()) {
    find_offset_when_ready = false;
    start_offset_search();
  }
  if (!offset_search_) return;
  // The button shows the search busy, which takes frames without user input.
  repaint_requested_ = true;
  const bool stale = offset_search_->generation != preview_generation;
  if (!offset_search_->answer) {
    // Waiting for the strip's reading, which is taken here as soon as it is
    // there, whichever the frame polls first.
    if (stale) {
      offset_search_.reset();
      return;
    }
    poll_motion_read();
    launch_offset_search();
    return;
  }
  auto answer = offset_search_->answer->try_recv();
  if (!answer && answer.error() == RecvError::Empty) return;
  // The thread has sent, or ended without sending: either way it is done.
  offset_search_.reset();
  if (!answer || stale) return;
  take_offset_answer(std::move(*answer));
}

void GuiApp::take_offset_answer(OffsetSearchAnswer answer) {
  if (!answer) {
    offset_error = answer.error().display();
    print_console(stderr, "{}\n", *offset_error);
    return;
  }
  const OffsetSearchResult& found = *answer;
  last_search = found;
  if (!found.found) {
    offset_status = fmt::format("No calibration offset stands out in the video (best {}s at strength {:.1f})",
                                format_seconds(found.offset), found.strength);
    print_console(stdout, "{}\n", *offset_status);
    return;
  }
  offset_status = fmt::format("Offset found from the video: {}s (strength {:.1f})", format_seconds(found.offset),
                              found.strength);
  print_console(stdout, "{}\n", *offset_status);
  calibration_offset = 0;
  calibration_base = to_calibration_base(found.offset).value_or(calibration_base);
  request_previews_around(calibration_offset);
}

}  // namespace tarnwick::gui
