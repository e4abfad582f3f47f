// The clip job: one background thread per "Clip!" running the cutting engine on its
// own copies (the recording shared), ended early by "Stop" or by closing the
// window, and the window's side that follows its progress and joins it.
#include "gui/core/gui_app.h"
#include "gui/core/job_progress.h"

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {

namespace {

/// Everything a clip job works on, copied from the window when it starts.
struct ClipJob {
  /// Shared with the window, which replaces rather than changes it.
  std::shared_ptr<const Recording> recording;
  std::vector<ApiClip> clips;
  /// Its stop is the window's, alive until the job is joined: "Stop" ends the
  /// running cut as Ctrl-C does, and the clips saved stay.
  CutPlan plan;
};

void run_clip_job(ClipJob job, Sender<float> progress, Sender<ClipJobEnd> ending) {
  // A window that stopped listening is no reason to stop cutting.
  job.plan.on_progress = [&progress](float fraction) { (void)progress.send(fraction); };
  // The clips are cut on the timeline the previews showed.
  const Result<ExtractSummary> done = cut_recording(*job.recording, std::move(job.clips), job.plan);
  // What the window is told goes before the final 1.0, so it cannot mistake
  // a job that gave up or was stopped for a finished one.
  if (!done) {
    // The run gave up as a whole: say so on the console too.
    const std::string text = done.error().display();
    print_console(stderr, "{}\n", text);
    (void)ending.send(ClipJobEnd{ClipJobEnd::Kind::Failed, text, std::nullopt});
  } else if (done->interrupted) {
    // As the command line says it after Ctrl-C.
    const std::string text = fmt::format("{} clips saved in {}", done->saved, path_text(job.plan.output));
    print_console(stderr, "Interrupted: {}\n", text);
    (void)ending.send(ClipJobEnd{ClipJobEnd::Kind::Stopped, text, std::nullopt});
  } else {
    (void)ending.send(ClipJobEnd{ClipJobEnd::Kind::Done, "", done->sheet});
  }
  (void)progress.send(1.0f);
}

}  // namespace

void GuiApp::start_clipping() {
  // Only one job at a time, and only with everything it needs; the window hides
  // the button otherwise, this keeps a stray call harmless.
  if (clipping || clip_thread || !clip_enabled()) return;

  ClipJob job;
  job.recording = recording;
  job.clips = clips;
  job.plan.output = *output_dir;
  job.plan.calibration_offset = effective_offset();
  job.plan.resume = keep_earlier_clips;
  // The Game PK of the loaded clips, not whatever the field was edited to since.
  job.plan.game_pk = loaded_game_pk.value_or(game_pk);
  // A pitch file's list has no Game PK, as on the command line: the file names it.
  job.plan.pitch_list = loaded_pitch_list;
  if (!loaded_pitch_list.empty()) job.plan.game_pk = 0;
  job.plan.what_to_check = what_to_check();
  clip_stop_ = std::make_unique<StopSignal>();
  job.plan.stop = clip_stop_.get();
  job.plan.sheet = true;
  // Compared in the milliseconds the offset is cut at: the search's tenths
  // (steps times 0.1) and the base's rounded tenths differ in the last bits.
  if (last_search && last_search->found &&
      tarnwick::gui::effective_offset_ms(last_search->offset, 0) == effective_offset_ms(calibration_offset)) {
    job.plan.offset_strength = last_search->strength;
  }

  // The run reports an unusable folder itself; the job starts anyway.
  if (auto created = create_output_folder(*output_dir); !created) {
    print_console(stderr, "{}\n", created.error().display());
  }

  auto [progress_sender, progress_receiver] = make_channel<float>(std::nullopt);
  auto [failure_sender, failure_receiver] = make_channel<ClipJobEnd>(std::nullopt);

  clip_thread.emplace(run_clip_job, std::move(job), std::move(progress_sender), std::move(failure_sender));
  clip_progress = std::move(progress_receiver);
  clip_end_ = std::move(failure_receiver);
  clip_error.reset();
  clip_stopped.reset();
  clip_sheet.reset();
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
  if (take_progress(*clip_progress, progress)) finish_clip_job();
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
  // The job has ended, so whatever it had to report is already queued.
  if (clip_end_) {
    if (auto end = clip_end_->try_recv()) {
      if (end->kind == ClipJobEnd::Kind::Failed) {
        clip_error = fmt::format("Clipping stopped: {}", end->text);
      } else if (end->kind == ClipJobEnd::Kind::Stopped) {
        clip_stopped = fmt::format("Stopped: {}", end->text);
      } else {
        clip_sheet = end->sheet;
      }
    }
    clip_end_.reset();
  }
}

}  // namespace tarnwick::gui
