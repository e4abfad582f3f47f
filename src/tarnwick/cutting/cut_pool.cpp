#include "tarnwick/cutting/cut_pool.h"

#include <utility>

#include "tarnwick/cutting/output_folder.h"

namespace tarnwick {
namespace {

/// The cut with its picture in one ffmpeg run. Unless that run is clean (a
/// whole clip and not a word on the console), the cut runs again alone and
/// the picture is left to a run of its own: the picture changes neither the
/// clip nor what the console shows of its cut.
Result<CutOutcome> cut_with_picture(const PoolJob& job, const StopSignal* stop, std::optional<std::string>& jpeg) {
  if (const std::optional<SideOutput> side = thumbnail_arguments(*job.cut_picture, job.request.frame_interval)) {
    Result<CutOutcome> both = cut_clip(job.request, stop, FfmpegOutput::Captured, &*side);
    if (!both || both->kind == CutOutcome::Kind::Interrupted) return both;
    if (both->kind == CutOutcome::Kind::Whole && both->ffmpeg_err.empty()) {
      if (auto made = thumbnail_jpeg(*job.cut_picture, both->side_out)) jpeg = std::move(*made);
      both->side_out.clear();
      return both;
    }
    discard(job.request.written_path);
  }
  return cut_clip(job.request, stop, FfmpegOutput::Captured);
}

void work(Receiver<PoolJob> jobs, Sender<PoolResult> results, const StopSignal* stop) {
  while (std::optional<PoolJob> job = jobs.recv()) {
    PoolResult result;
    result.position = job->position;
    result.written = job->request.written_path;
    if (job->thumbnail) {
      result.picture = true;
      result.thumbnail = stop != nullptr && stop->requested() ? Result<void>(std::unexpected(Error::text("stopped")))
                                                               : make_thumbnail(*job->thumbnail);
    } else if (stop != nullptr && stop->requested()) {
      result.cut = CutOutcome{CutOutcome::Kind::Interrupted, {}, {}, {}, {}};
    } else {
      result.folder = create_output_folder(job->folder);
      if (result.folder) {
        result.cut = job->cut_picture ? cut_with_picture(*job, stop, result.cut_picture)
                                      : cut_clip(job->request, stop, FfmpegOutput::Captured);
      }
    }
    (void)results.send(std::move(result));
  }
}

}  // namespace

CutPool::CutPool(unsigned workers, const StopSignal* stop) {
  auto [jobs_tx, jobs_rx] = make_channel<PoolJob>(std::nullopt);
  auto [results_tx, results_rx] = make_channel<PoolResult>(std::nullopt);
  jobs_ = std::move(jobs_tx);
  pending_ = jobs_rx;
  results_ = std::move(results_rx);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back(work, jobs_rx, results_tx, stop);
}

CutPool::~CutPool() { abandon(); }

void CutPool::submit(PoolJob job) { (void)jobs_.send(std::move(job)); }

void CutPool::close() { jobs_ = Sender<PoolJob>(nullptr); }

PoolResult CutPool::take(std::size_t position) {
  while (!arrived_.contains(position)) {
    std::optional<PoolResult> result = results_.recv();
    if (!result) {
      // Every worker has ended without it: only possible for a position never submitted.
      PoolResult missing;
      missing.position = position;
      missing.cut = std::unexpected(Error::text("cut was never started"));
      return missing;
    }
    keep_arrived(std::move(*result));
  }
  PoolResult result = std::move(arrived_.at(position));
  arrived_.erase(position);
  return result;
}

std::vector<PoolResult> CutPool::take_thumbnails() {
  while (std::optional<PoolResult> result = results_.recv()) keep_arrived(std::move(*result));
  std::vector<PoolResult> pictures;
  for (auto& [position, result] : pictures_) pictures.push_back(std::move(result));
  pictures_.clear();
  return pictures;
}

void CutPool::keep_arrived(PoolResult result) {
  auto& into = result.picture ? pictures_ : arrived_;
  into.emplace(result.position, std::move(result));
}

void CutPool::abandon() {
  close();
  while (pending_.try_recv()) {
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  while (auto result = results_.try_recv()) keep_arrived(std::move(*result));
  for (auto& [position, result] : arrived_) discard(result.written);
  arrived_.clear();
  // A picture is whole once made; whether it stays is the run's to say.
  pictures_.clear();
}

}  // namespace tarnwick
