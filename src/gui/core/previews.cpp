// Calibration previews on the window's thread: which frames to ask the workers for
// (the current step's one by one, the other steps' a stretch at a time),
// the backlog when their queue is full, and taking their answers into the cache.
// Nothing here ever waits for a worker.
#include "gui/core/gui_app.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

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
  if (timeline == TimelineMode::EndToEnd) {
    return compute_preview_times(clips, recording_start, total_duration, seconds, picked_pitch);
  }
  // Files laid at their own starts: the timeline runs to the end of the last
  // one, gaps included, as the clips are placed on it.
  if (file_starts.empty()) return {};
  return compute_preview_times(clips, recording_start, timeline_end(file_starts, file_durations), seconds,
                               picked_pitch);
}

void GuiApp::offer_job(PreviewJob job) {
  // try_send leaves the job with us unless it was queued.
  if (preview_jobs.try_send(std::move(job)) != TrySend::Sent) pending_jobs.push_back(std::move(job));
}

std::optional<FileSeek> GuiApp::locate(double t) const {
  return timeline == TimelineMode::EndToEnd ? map_time_to_file(file_durations, t)
                                            : map_time_to_file(file_starts, file_durations, t);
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

void GuiApp::load_source() {
  if (!source) return;
  reset_previews();

  // The old timeline does not fit the new files: cutting them on it would put
  // every clip in the wrong place, so it goes and "Clip!" waits for a good load.
  auto opened = open_recording(*source, camera_clock, timeline, given_start);
  if (!opened) {
    source_error = opened.error().display();
    fmt::print(stderr, "{}\n", *source_error);
    recording.reset();
    take_recording();
    start_motion_read();
    return;
  }
  for (const std::string& line : opened->file_notes) fmt::print("{}\n", line);
  std::fflush(stdout);
  recording = std::move(*opened);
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
  if (!recording) {
    // Nothing has been read: either nothing is loaded, or the last load
    // failed, perhaps because of the old clock; then the new one gets a try.
    if (source && source_error) load_source();
    return;
  }
  // Every preview was placed on the old start, exactly as with a new source.
  reset_previews();
  auto read = read_starts_again(*recording, camera_clock, given_start);
  if (!read) {
    source_error = read.error().display();
    fmt::print(stderr, "{}\n", *source_error);
    // The dates stay read, so that another clock can be tried.
    recording_start.reset();
    file_starts.clear();
    timeline_error.reset();
    source_warning.reset();
    start_motion_read();
    return;
  }
  recording = std::move(*read);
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
    recording = lay_on_timeline(std::move(*recording), timeline);
    if (recording_start) take_recording();
  }
  start_motion_read();
  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::take_recording() {
  file_starts.clear();
  timeline_error.reset();
  source_warning.reset();
  if (!recording) {
    input_files.clear();
    file_durations.clear();
    total_duration = 0.0;
    recording_start.reset();
    audio_codecs.clear();
    return;
  }
  input_files = recording->files;
  file_durations = recording->info.file_durations;
  total_duration = recording->info.total_duration;
  recording_start = recording->info.recording_start;
  audio_codecs = recording->info.audio_codecs;
  // The console hears every warning; the window has one line for them.
  for (const std::string& line : recording->start_notes) fmt::print("{}\n", line);
  std::fflush(stdout);
  for (const std::string& line : recording->warnings) fmt::print(stderr, "{}\n", line);
  if (recording->warnings.empty() && recording->info.date_sources.front() == DateSource::ModificationTime) {
    // A start the file system gave is worth checking before anything is cut.
    source_warning = recording->start_notes.front();
  } else if (!recording->warnings.empty()) {
    source_warning = recording->warnings.front();
    if (recording->warnings.size() > 1) {
      *source_warning += fmt::format(" (and {} more on the console)", recording->warnings.size() - 1);
    }
  }
  if (recording->timeline_error) {
    timeline_error = recording->timeline_error->display();
    fmt::print(stderr, "{}\n", *timeline_error);
    return;
  }
  file_starts = recording->file_starts;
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
