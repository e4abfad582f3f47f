// Calibration previews on the window's thread: which frames to ask the workers for
// (the current step's one by one, the other steps' a stretch at a time),
// the backlog when their queue is full, and taking their answers into the cache.
// Nothing here ever waits for a worker.
#include "gui/core/gui_app.h"

#include <algorithm>

#include "tarnwick/alignment/file_timeline.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/media/grab_source.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick::gui {

namespace {

/// A job for file `file` of the recording, with what its probe learned of that file.
PreviewJob job_for(const Recording& recording, std::size_t file) {
  return PreviewJob{grab_source(recording.files, recording.info, file), file, {}};
}

}  // namespace

PreviewTimes GuiApp::preview_times(std::int32_t offset) const {
  const double seconds = effective_offset_ms(offset) / 1000.0;
  // The previews are of the timeline the recording is laid on, as the cut's clips are.
  if (!recording || recording->timeline == TimelineMode::EndToEnd) {
    const double total = recording ? recording->info.total_duration : 0.0;
    return compute_preview_times(clips, recording_start(), total, seconds, picked_pitch);
  }
  // Files laid at their own starts: the timeline runs to the end of the last
  // one, gaps included, as the clips are placed on it.
  if (file_starts().empty()) return {};
  return compute_preview_times(clips, recording_start(), recording->timeline_end(), seconds, picked_pitch);
}

void GuiApp::offer_job(PreviewJob job) {
  // try_send leaves the job with us unless it was queued.
  if (preview_jobs.try_send(std::move(job)) != TrySend::Sent) pending_jobs.push_back(std::move(job));
}

std::optional<FileSeek> GuiApp::locate(double t) const {
  if (!recording || recording->timeline == TimelineMode::EndToEnd) return map_time_to_file(file_durations(), t);
  return map_time_to_file(file_starts(), file_durations(), t);
}

void GuiApp::request_previews(std::int32_t offset) {
  const PreviewTimes times = preview_times(offset);
  for (std::size_t slot = 0; slot < times.size(); ++slot) {
    if (!times[slot]) continue;
    const FrameKey key = preview_key(slot, offset);
    // contains() rather than get(): a request must not reorder what the cache keeps.
    if (frame_cache.contains(key) || in_flight.contains(key)) continue;
    const std::optional<FileSeek> place = locate(*times[slot]);
    if (!place || !recording) continue;
    in_flight.insert(key);
    PreviewJob job = job_for(*recording, place->file_index);
    job.frames.push_back(PreviewFrame{key, place->seek});
    offer_job(std::move(job));
  }
}

void GuiApp::request_previews_around(std::int32_t offset) {
  // The step the user is on goes first, as six grabs of their own: it comes
  // as soon as it always did, whatever the passes behind it cost.
  request_previews(offset);
  // Every other step: a slot's frames lie on one stretch of the recording, and
  // a clip's start and end stretches overlap, so frames are grabbed a stretch
  // at a time, one pass per file it touches, decoding each stretch once.
  std::vector<std::pair<FileSeek, FrameKey>> wanted;
  for (const std::int32_t v : offsets_around(offset)) {
    if (v == offset) continue;
    const PreviewTimes times = preview_times(v);
    for (std::size_t slot = 0; slot < times.size(); ++slot) {
      if (!times[slot]) continue;
      const FrameKey key = preview_key(slot, v);
      if (frame_cache.contains(key) || in_flight.contains(key)) continue;
      if (const std::optional<FileSeek> place = locate(*times[slot])) wanted.emplace_back(*place, key);
    }
  }
  queue_passes(std::move(wanted));
}

void GuiApp::queue_passes(std::vector<std::pair<FileSeek, FrameKey>> frames) {
  std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first.file_index, a.first.seek) < std::pair(b.first.file_index, b.first.seek);
  });
  // Places come from the recording's files, so without one there are none.
  if (!recording) return;
  std::optional<PreviewJob> job;
  double last_seek = 0.0;
  for (const auto& [place, key] : frames) {
    // Between two clips, or where a slot's clip changes between steps, the
    // times jump: decoding across the jump would cost more than seeking again.
    if (job && (place.file_index != job->file_index || place.seek - last_seek > kMaxPassGap)) {
      offer_job(std::move(*job));
      job.reset();
    }
    if (!job) job = job_for(*recording, place.file_index);
    job->frames.push_back(PreviewFrame{key, place.seek});
    last_seek = place.seek;
    in_flight.insert(key);
  }
  if (job) offer_job(std::move(*job));
}

void GuiApp::reset_previews() {
  ++preview_generation;
  // "Reset Previews", a new fetch or a new source: the middle previews show their own clip again.
  picked_pitch.reset();
  frame_cache.clear();
  in_flight.clear();
  pending_jobs.clear();
  // Jobs already with the workers are not recalled; their answers carry the old
  // generation and are dropped when they arrive.
  while (preview_results.try_recv()) {
  }
  // A running offset search works on what was loaded before: its answer will be
  // dropped, so it need not finish.
  if (offset_search_) offset_search_->stop->request();
}

void GuiApp::collect_preview_results() {
  while (auto result = preview_results.try_recv()) {
    // Answers to an older generation, or to keys a reset forgot, are stale.
    if (result->key.generation != preview_generation || in_flight.erase(result->key) == 0) continue;
    frame_cache.put(result->key, std::move(result->png));
    repaint_requested_ = true;
  }
}

void GuiApp::dispatch_pending_jobs() {
  while (!pending_jobs.empty()) {
    if (preview_jobs.try_send(std::move(pending_jobs.front())) != TrySend::Sent) return;
    pending_jobs.pop_front();
  }
}

}  // namespace tarnwick::gui
