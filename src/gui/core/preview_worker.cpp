// The preview workers: each job's frames from one pass of the library's grab,
// or one grab each, and every frame answered, failed ones as null.
#include "gui/core/preview_worker.h"

#include <exception>
#include <optional>
#include <utility>

#include "tarnwick/media/frame_grab.h"
#include "tarnwick/media/frame_pass.h"

namespace tarnwick::gui {

namespace {

/// The job's frames, null where a grab failed. One bad job must never take a
/// worker down: whatever goes wrong is a failed frame.
std::vector<StoredFrame> grab_job(const PreviewJob& job) {
  std::vector<StoredFrame> pngs(job.frames.size());
  try {
    if (job.frames.size() > 1) {
      std::vector<double> seeks;
      for (const PreviewFrame& frame : job.frames) seeks.push_back(frame.seek);
      if (auto pass = extract_frames(job.source, seeks)) return std::move(*pass);
    }
    // A single frame, or a pass that failed: each frame is grabbed as it always was.
    for (std::size_t i = 0; i < job.frames.size(); ++i) {
      if (auto frame = extract_frame(job.source, job.frames[i].seek)) pngs[i] = *frame;
    }
  } catch (const std::exception&) {
  }
  return pngs;
}

}  // namespace

void run_preview_worker(Receiver<PreviewJob> jobs, Sender<PreviewResult> results) {
  while (std::optional<PreviewJob> job = jobs.recv()) {
    std::vector<StoredFrame> pngs = grab_job(*job);
    // A closed result queue means the window is gone; the worker still drains its jobs.
    for (std::size_t i = 0; i < job->frames.size(); ++i) {
      (void)results.send(PreviewResult{job->frames[i].key, std::move(pngs[i])});
    }
  }
}

}  // namespace tarnwick::gui
