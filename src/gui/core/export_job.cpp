#include "gui/core/export_job.h"

#include <fmt/format.h>

#include "gui/core/gui_app.h"
#include "gui/core/job_progress.h"

#include "tarnwick/cutting/exports.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {
namespace {

/// The export's steps; the text the window shows of how it ended.
Result<std::string> run_export(const ExportRequest& request, Sender<float>& progress, const StopSignal& stop) {
  const Recording& recording = *request.recording;
  if (auto created = create_output_folder(request.output); !created) return std::unexpected(created.error());
  // One file is the movie the timeline goes with; several are joined into it.
  const bool joined = recording.files.size() > 1;
  const ExportPlan plan{request.output / kTimelineName,
                        joined ? std::optional(request.output / kGameMovieName) : std::nullopt};
  if (joined) (void)progress.send(0.1f);
  auto stopped = export_recording(recording, request.clips, request.calibration_offset, plan, &stop,
                                  request.what_to_check);
  if (!stopped) return std::unexpected(stopped.error());
  if (*stopped) return fmt::format("Export stopped: {} kept", kTimelineName);
  if (!joined) return fmt::format("Exported {}", path_text(*plan.timeline));
  return fmt::format("Exported {} and {}", path_text(*plan.timeline), path_text(*plan.game));
}

}  // namespace

ExportJob::~ExportJob() {
  if (stop_) stop_->request();
  if (thread_ && thread_->joinable()) thread_->join();
}

void ExportJob::start(ExportRequest request) {
  if (running() || !request.recording) return;
  stop_ = std::make_unique<StopSignal>();
  auto [progress_sender, progress_receiver] = make_channel<float>(std::nullopt);
  auto [end_sender, end_receiver] = make_channel<End>(std::nullopt);
  thread_.emplace([request = std::move(request), stop = stop_.get(), progress = std::move(progress_sender),
                   end = std::move(end_sender)]() mutable {
    Result<std::string> done = run_export(request, progress, *stop);
    if (!done) print_console(stderr, "{}\n", done.error().display());
    // The end goes before the final 1.0, so the window has it when it joins.
    (void)end.send(done ? End{false, *done} : End{true, fmt::format("Export failed: {}", done.error().display())});
    (void)progress.send(1.0f);
  });
  progress_ = std::move(progress_receiver);
  end_ = std::move(end_receiver);
  progress = 0.0f;
  outcome.reset();
  failed = false;
}

void ExportJob::stop() {
  if (running() && stop_) stop_->request();
}

bool ExportJob::poll() {
  if (!progress_) return false;
  if (!take_progress(*progress_, progress)) return true;
  if (thread_ && thread_->joinable()) thread_->join();
  thread_.reset();
  progress_.reset();
  stop_.reset();
  if (end_) {
    if (auto end = end_->try_recv()) {
      failed = end->failed;
      outcome = std::move(end->text);
    }
    end_.reset();
  }
  return false;
}

bool GuiApp::export_enabled() const { return clip_enabled() && !export_job.running() && !clipping; }

void GuiApp::start_export() {
  if (!export_enabled()) return;
  // The placement the previews show, on the timeline they show it on.
  export_job.start(ExportRequest{recording, clips, effective_offset(), *output_dir, what_to_check()});
}

}  // namespace tarnwick::gui
