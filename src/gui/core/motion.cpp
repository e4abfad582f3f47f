// The motion strip's side of the application record: the recording's motion
// read on a thread of its own once per source and timeline, and the pitch the
// user picked on the strip.
#include "gui/core/gui_app.h"

#include <algorithm>

#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/platform/console.h"

namespace tarnwick::gui {
namespace {

void read_motion(std::shared_ptr<const Recording> recording, const StopSignal* stop, Sender<MotionAnswer> answer) {
  auto frames = read_frames_on_timeline(*recording, stop);
  if (!frames) {
    (void)answer.send(std::unexpected(std::move(frames.error())));
    return;
  }
  auto reading = std::make_shared<MotionReading>();
  reading->frames = std::move(*frames);
  reading->series = motion_series(reading->frames, recording->timeline_end());
  reading->recording = std::move(recording);
  (void)answer.send(std::shared_ptr<const MotionReading>(std::move(reading)));
}

}  // namespace

GuiApp::MotionRead::~MotionRead() {
  if (!thread.joinable()) return;
  stop->request();
  thread.join();
}

void GuiApp::start_motion_read() {
  // Another clock or start may leave every file where it was: then the frames read stay good.
  std::shared_ptr<const Recording> laid = laid_recording();
  const bool same = same_laying(motion_recording_, laid);
  if (same && (motion || motion_read_ || motion_error)) return;
  if (motion_read_) {
    // A file is read to its end before the stop is seen: the window does not wait for that.
    motion_read_->stop->request();
    retired_reads_.push_back(std::move(motion_read_));
  }
  motion.reset();
  motion_error.reset();
  // The curve was of the frames read before.
  last_search.reset();
  motion_recording_.reset();
  if (!laid) return;
  motion_recording_ = laid;
  ++frame_readings_;
  auto [sender, receiver] = make_channel<MotionAnswer>(std::nullopt);
  motion_read_ = std::make_unique<MotionRead>();
  auto& read = *motion_read_;
  read.stop = std::make_unique<StopSignal>();
  read.answer.emplace(std::move(receiver));
  read.thread = std::thread(read_motion, std::move(laid), read.stop.get(), std::move(sender));
}

void GuiApp::join_retired_reads() {
  std::erase_if(retired_reads_, [](const std::unique_ptr<MotionRead>& read) {
    auto answer = read->answer->try_recv();
    return answer || answer.error() == RecvError::Closed;
  });
}

void GuiApp::poll_motion_read() {
  if (!motion_read_) return;
  // "Reading motion…" shows until the answer is drawn, without user input.
  repaint_requested_ = true;
  auto answer = motion_read_->answer->try_recv();
  if (!answer && answer.error() == RecvError::Empty) return;
  motion_read_.reset();
  if (!answer) {
    motion_error = "The motion reading ended without an answer";
  } else if (!*answer) {
    motion_error = answer->error().display();
    print_console(stderr, "{}\n", *motion_error);
  } else {
    motion = std::move(**answer);
  }
}

void GuiApp::pick_pitch(std::size_t index) {
  if (index >= clips.size()) return;
  picked_pitch = index;
  // The frames the user is looking at go before the backlog of other offsets'.
  const std::size_t waiting = pending_jobs.size();
  request_previews(calibration_offset);
  std::rotate(pending_jobs.begin(), pending_jobs.begin() + static_cast<std::ptrdiff_t>(waiting), pending_jobs.end());
  request_previews_around(calibration_offset);
}

FrameKey GuiApp::preview_key(std::size_t slot, std::int32_t offset) const {
  const bool middle = slot == 2 || slot == 3;
  return FrameKey{slot, preview_generation, effective_offset_ms(offset), middle ? picked_place() : 0u};
}

}  // namespace tarnwick::gui
