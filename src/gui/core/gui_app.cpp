// The application record's birth and death: the preview workers start with it, and
// dropping it waits for every background thread, so nothing outlives the window.
#include "gui/core/gui_app.h"

namespace tarnwick::gui {

GuiApp::GuiApp(GuiOptions options)
    : GuiApp(std::move(options), make_channel<PreviewJob>(kPreviewQueueCapacity),
             make_channel<PreviewResult>(std::nullopt)) {}

GuiApp::GuiApp(GuiOptions options, JobChannel jobs, ResultChannel results)
    : preview_jobs(std::move(jobs.first)),
      preview_results(std::move(results.second)),
      options_(std::move(options)) {
  preview_workers.reserve(kPreviewWorkers);
  std::shared_future<void> released = workers_hold_->get_future().share();
  if (!options_.hold_preview_workers) release_preview_workers();
  for (std::size_t i = 0; i < kPreviewWorkers; ++i) {
    preview_workers.emplace_back([jobs = jobs.second, results = results.first, released]() mutable {
      released.wait();
      run_preview_worker(std::move(jobs), std::move(results));
    });
  }
  // The pair's own ends die with this scope, so only the workers receive jobs
  // and only the workers send results.
}

GuiApp::~GuiApp() {
  // Closing ends the running cut as Ctrl-C ends a run: the clips saved stay,
  // the one being cut is removed, and "Keep clips already cut" goes on from
  // there. Asked first, so it ends while the rest winds down.
  if (clip_stop_) clip_stop_->request();
  // A search is stopped rather than waited for: its answer has nowhere to go.
  offset_search_.reset();
  motion_read_.reset();
  retired_reads_.clear();
  // A probe or a request cannot be stopped; each ends by itself, the fetch by its timeout.
  source_load_.reset();
  clip_fetch_.reset();
  release_preview_workers();
  // Giving up the only job sender closes the queue: each worker finishes what is
  // already queued, finds it empty and closed, and returns.
  preview_jobs = make_channel<PreviewJob>(std::size_t{0}).first;
  for (std::thread& worker : preview_workers) worker.join();
  if (clip_thread && clip_thread->joinable()) clip_thread->join();
}

void GuiApp::step() {
  collect_preview_results();
  dispatch_pending_jobs();
  poll_clip_progress();
  if (export_job.poll()) repaint_requested_ = true;
  poll_source_load();
  poll_fetch();
  poll_pitch_file();
  poll_offset_search();
  poll_motion_read();
  join_retired_reads();
}

void GuiApp::release_preview_workers() {
  if (!workers_hold_) return;
  workers_hold_->set_value();
  workers_hold_.reset();
}

}  // namespace tarnwick::gui
