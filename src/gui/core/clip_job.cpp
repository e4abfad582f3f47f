// The clip job: one background thread per "Clip!" running the cutting engine on its
// own copies (the recording shared), ended early by "Stop" or by closing the
// window, and the window's side that follows its progress and joins it.
#include "gui/core/gui_app.h"

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/args.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run_settings.h"
#include "tarnwick/platform/console.h"

namespace tarnwick::gui {

namespace {

/// Everything a clip job works on, copied from the window when it starts.
struct ClipJob {
  Args args;
  /// Shared with the window, which replaces rather than changes it.
  std::shared_ptr<const Recording> recording;
  std::vector<ApiClip> clips;
  /// The window's, alive until the job is joined.
  const StopSignal* stop = nullptr;
};

void run_clip_job(ClipJob job, Sender<float> progress, Sender<std::string> failure) {
  const Recording& recording = *job.recording;
  // The folder is ours until the job ends; a kept clip was cut with these settings.
  auto lock = begin_cutting(job.args.output, run_settings_of(job.args, recording.files), job.args.resume);
  if (!lock) {
    const std::string text = lock.error().display();
    print_console(stderr, "{}\n", text);
    (void)failure.send(text);
    (void)progress.send(1.0f);
    return;
  }
  // A window that stopped listening is no reason to stop cutting.
  ExtractOptions options;
  options.on_progress = [&progress](float fraction) { (void)progress.send(fraction); };
  // "Stop" ends the running cut as Ctrl-C does: the clips saved stay.
  options.stop = job.stop;
  options.audio_codecs = recording.info.audio_codecs;
  options.start_times = recording.info.file_start_times;
  options.frame_rate = recording.info.video.frame_rate;
  options.stream_ids = recording.info.file_stream_ids;
  // The clips are cut on the timeline the previews showed; end to end needs no starts.
  if (recording.timeline == TimelineMode::CreationTimes) options.file_starts = recording.file_starts;
  const Result<ExtractSummary> done =
      extract_clips(job.args, recording.files, recording.info.file_durations, recording.info.recording_start,
                    recording.info.total_duration, std::move(job.clips), options);
  if (!done) {
    // The engine gave up on the whole run: say so on the console, and tell the
    // window before the final 1.0 so it cannot mistake this for a finished job.
    const std::string text = done.error().display();
    print_console(stderr, "{}\n", text);
    (void)failure.send(text);
  }
  (void)progress.send(1.0f);
}

}  // namespace

void GuiApp::start_clipping() {
  // Only one job at a time, and only with everything it needs; the window hides
  // the button otherwise, this keeps a stray call harmless.
  if (clipping || clip_thread || !clip_enabled()) return;

  ClipJob job;
  job.args.input = *source;
  job.args.output = *output_dir;
  job.args.calibration_offset = effective_offset();
  job.args.camera_clock = camera_clock;
  job.args.recording_start = given_start;
  job.args.timeline = timeline;
  job.args.resume = keep_earlier_clips;
  // The Game PK of the loaded clips, not whatever the field was edited to since.
  job.args.game_pk = loaded_game_pk.value_or(game_pk);

  // The engine reports an unusable folder itself; the job starts anyway.
  if (auto created = create_output_folder(*output_dir); !created) {
    print_console(stderr, "{}\n", created.error().display());
  }

  auto [progress_sender, progress_receiver] = make_channel<float>(std::nullopt);
  auto [failure_sender, failure_receiver] = make_channel<std::string>(std::nullopt);
  job.recording = recording;
  job.clips = clips;
  clip_stop_ = std::make_unique<StopSignal>();
  job.stop = clip_stop_.get();

  clip_thread.emplace(run_clip_job, std::move(job), std::move(progress_sender), std::move(failure_sender));
  clip_progress = std::move(progress_receiver);
  clip_failure_ = std::move(failure_receiver);
  clip_error.reset();
  progress = 0.0f;
  clipping = true;
}

void GuiApp::stop_clipping() {
  if (clipping && clip_stop_) clip_stop_->request();
}

void GuiApp::poll_clip_progress() {
  if (!clip_progress) return;
  // The bar has to move without user input, so every frame of a running job asks for the next.
  repaint_requested_ = true;
  bool finished = false;
  while (true) {
    auto value = clip_progress->try_recv();
    if (!value) {
      // A job that ended without reporting completion must not leave the window clipping forever.
      if (value.error() == RecvError::Closed) finished = true;
      break;
    }
    progress = *value;
    if (*value >= 1.0f) finished = true;
  }
  if (finished) finish_clip_job();
}

void GuiApp::finish_clip_job() {
  clipping = false;
  clip_progress.reset();
  if (clip_thread) {
    if (clip_thread->joinable()) clip_thread->join();
    clip_thread.reset();
  }
  // Only now: the job's cuts watched it until they ended.
  clip_stop_.reset();
  // The job has ended, so whatever failure it had to report is already queued.
  if (clip_failure_) {
    if (auto text = clip_failure_->try_recv()) clip_error = fmt::format("Clipping stopped: {}", *text);
    clip_failure_.reset();
  }
}

}  // namespace tarnwick::gui
