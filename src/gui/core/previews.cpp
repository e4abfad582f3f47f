// Calibration previews on the window's thread: which frames to ask the workers for,
// the backlog when their queue is full, and taking their answers into the cache.
// Nothing here ever waits for a worker.
#include "gui/core/gui_app.h"

#include <cstdio>

#include <fmt/format.h>

#include "tarnwick/ffmpeg.h"
#include "tarnwick/file_timeline.h"
#include "tarnwick/path_text.h"
#include "tarnwick/probe.h"

namespace tarnwick::gui {

PreviewTimes GuiApp::preview_times(std::int32_t offset) const {
  const double seconds = effective_offset_ms(offset) / 1000.0;
  if (timeline == TimelineMode::EndToEnd) return compute_preview_times(clips, recording_start, total_duration, seconds);
  // Files laid at their own starts: the timeline runs to the end of the last
  // one, gaps included, as the clips are placed on it.
  if (file_starts.empty()) return {};
  return compute_preview_times(clips, recording_start, timeline_end(file_starts, file_durations), seconds);
}

void GuiApp::offer_job(PreviewJob job) {
  // try_send leaves the job with us unless it was queued.
  if (preview_jobs.try_send(std::move(job)) != TrySend::Sent) pending_jobs.push_back(std::move(job));
}

void GuiApp::request_previews(std::int32_t offset) {
  const PreviewTimes times = preview_times(offset);
  for (std::size_t slot = 0; slot < times.size(); ++slot) {
    if (!times[slot]) continue;
    const FrameKey key{slot, preview_generation, effective_offset_ms(offset)};
    // contains() rather than get(): a request must not reorder what the cache keeps.
    if (frame_cache.contains(key) || in_flight.contains(key)) continue;
    const std::optional<FileSeek> place = timeline == TimelineMode::EndToEnd
                                              ? map_time_to_file(file_durations, *times[slot])
                                              : map_time_to_file(file_starts, file_durations, *times[slot]);
    if (!place) continue;
    in_flight.insert(key);
    offer_job(PreviewJob{input_files, key, place->file_index, place->seek});
  }
}

void GuiApp::request_previews_around(std::int32_t offset) {
  for (const std::int32_t v : offsets_around(offset)) request_previews(v);
}

void GuiApp::reset_previews() {
  ++preview_generation;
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

  auto files = list_input_files(*source);
  if (!files) {
    source_error = files.error().display();
    fmt::print(stderr, "{}\n", *source_error);
    return;
  }
  if (files->took_mov_files) {
    fmt::print("Taking {} .mov files: the folder holds no .mp4 files\n", files->files.size());
    std::fflush(stdout);
  }
  input_files = std::move(files->files);

  // The old timeline does not fit the new files: cutting them on it would put
  // every clip in the wrong place, so it goes and "Clip!" waits for a good load.
  auto info = probe_video(input_files, camera_clock);
  if (!info) {
    source_error = info.error().display();
    fmt::print(stderr, "{}\n", *source_error);
    file_durations.clear();
    total_duration = 0.0;
    recording_start.reset();
    camera_reading.reset();
    creation_date.reset();
    audio_codecs.clear();
    file_camera_readings.clear();
    lay_files();
    return;
  }
  total_duration = info->total_duration;
  recording_start = info->recording_start;
  camera_reading = info->camera_reading;
  creation_date = info->creation_dates.front();
  audio_codecs = std::move(info->audio_codecs);
  file_camera_readings = std::move(info->file_camera_readings);
  file_durations = std::move(info->file_durations);
  source_error.reset();
  lay_files();

  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::set_camera_clock(CameraClock clock) {
  if (clock == camera_clock) return;
  // A fixed offset chosen anywhere else (the opening arguments) shows in the field too.
  if (clock.is_fixed_offset()) fixed_offset_text = clock.name();
  camera_clock = std::move(clock);
  if (!camera_reading) {
    // No creation time has been read: either nothing is loaded, or the last
    // load failed, perhaps because of the old clock; then the new one gets a try.
    if (source && source_error) load_source();
    return;
  }
  // Every preview was placed on the old start, exactly as with a new source.
  reset_previews();
  // Without a start beside a reading, the error shown is the old clock's own.
  const bool old_clock_failed = !recording_start;
  auto start = camera_clock.start_of(*camera_reading, creation_date);
  if (!start) {
    source_error = Error(start.error()).with_context("creation time of " + path_text(input_files.front())).display();
    fmt::print(stderr, "{}\n", *source_error);
    recording_start.reset();
    lay_files();
    return;
  }
  recording_start = *start;
  if (old_clock_failed) source_error.reset();
  lay_files();
  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::set_timeline(TimelineMode mode) {
  if (mode == timeline) return;
  timeline = mode;
  // Every preview was placed on the old timeline.
  reset_previews();
  lay_files();
  if (!clips.empty()) request_previews_around(calibration_offset);
}

void GuiApp::lay_files() {
  file_starts.clear();
  timeline_error.reset();
  if (file_durations.empty() || !recording_start) return;
  VideoInfo info;
  info.recording_start = *recording_start;
  info.total_duration = total_duration;
  info.file_durations = file_durations;
  // The files' own starts follow the camera clock as the recording start does.
  for (const std::optional<LocalInstant>& reading : file_camera_readings) {
    std::optional<UtcInstant> start;
    if (reading) {
      if (auto utc = camera_clock.to_utc(*reading)) start = *utc;
    }
    info.file_utc_starts.push_back(start);
  }
  auto starts = file_starts_on_timeline(info, timeline, input_files);
  if (!starts) {
    timeline_error = starts.error().display();
    fmt::print(stderr, "{}\n", *timeline_error);
    return;
  }
  file_starts = std::move(*starts);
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
