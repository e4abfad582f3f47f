// The cutting loop: places every clip, then has ffmpeg stream-copy each one,
// joining consecutive source files through a temporary concat list. With more
// than one job the cuts run side by side, but everything the user sees (lines,
// names, numbers, progress) still happens in list order.
#include "tarnwick/cutting/extract.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/cut_pool.h"
#include "tarnwick/cutting/earlier_clips.h"
#include "tarnwick/cutting/key_frames.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/thumbnail.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace tarnwick {

namespace {

namespace fs = std::filesystem;
using Outcome = ClipPlacement::Outcome;
using RecordOutcome = ClipRecord::Outcome;

/// One console line, flushed at once: ffmpeg writes to the same streams, and
/// a log that joins standard output and standard error keeps the order.
template <typename... T>
void say(std::FILE* stream, fmt::format_string<T...> format, T&&... args) {
  print_console(stream, format, std::forward<T>(args)...);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  if (from == to || from.empty()) return text;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

/// What the loop does with one clip, decided before anything is cut.
struct Step {
  enum class Kind {
    SkipBeforeFolder,  ///< out of range or no duration: a skip line, nothing else
    SkipAfterLine,     ///< a "Clipping" line, then a skip line
    Cut,
    Keep,  ///< an earlier run's whole clip stands
  };
  Kind kind = Kind::SkipBeforeFolder;
  std::string skip_reason;  ///< "offset 1.000s out of range"
  CutRequest request;       ///< for cuts; written_path is set when the cut is queued
  std::filesystem::path earlier;  ///< the clip kept, under the name an earlier run gave it
  /// A cut's pitch has a whole clip cut with other settings: it is replaced
  /// once the new cut is whole, and goes if the cut fails.
  std::filesystem::path outdated;
};

/// One flag per input file: its audio has to be encoded for mp4.
std::vector<char> audio_to_encode(const std::vector<std::string>& audio_codecs, std::size_t file_count) {
  std::vector<char> encode(file_count, 0);
  for (std::size_t i = 0; i < std::min(file_count, audio_codecs.size()); ++i) {
    encode[i] = audio_copies_into_mp4(audio_codecs[i]) ? 0 : 1;
  }
  return encode;
}

Step plan_step(std::size_t position, const ApiClip& clip, const ClipPlacement& placed, const Recording& recording,
               const std::vector<char>& encode_audio, const fs::path& output) {
  const std::vector<fs::path>& input_files = recording.files;
  const VideoInfo& info = recording.info;
  Step step;
  step.request.sources.assign(input_files.begin() + static_cast<std::ptrdiff_t>(placed.first_file),
                              input_files.begin() + static_cast<std::ptrdiff_t>(placed.last_file) + 1);
  switch (placed.outcome) {
    case Outcome::OutOfRange:
      step.skip_reason = fmt::format("offset {}s out of range", format_seconds(placed.position));
      step.request.sources.clear();
      return step;
    case Outcome::NonPositiveDuration:
      step.skip_reason = fmt::format("non-positive duration {}s", format_seconds(placed.duration));
      step.request.sources.clear();
      return step;
    case Outcome::InGap:
      step.skip_reason = fmt::format("offset {}s falls in a gap between {} and {}", format_seconds(placed.position),
                                     path_text(input_files[placed.first_file]),
                                     path_text(input_files[placed.first_file + 1]));
      step.request.sources.clear();
      return step;
    case Outcome::BeyondSegments:
      step.kind = Step::Kind::SkipAfterLine;
      step.skip_reason = fmt::format("offset {}s beyond available segments", format_seconds(placed.position));
      step.request.sources.clear();
      return step;
    case Outcome::SingleFile:
    case Outcome::Spanning:
      break;
  }
  step.request.offset = placed.offset;
  step.request.duration = placed.duration;
  if (placed.first_file < info.file_start_times.size()) {
    step.request.first_start_time = info.file_start_times[placed.first_file];
  }
  if (info.video.frame_rate && *info.video.frame_rate > 0.0) step.request.frame_interval = 1.0 / *info.video.frame_rate;
  // A joined clip has one audio stream: one file that mp4 cannot hold is enough.
  step.request.encode_audio = std::any_of(encode_audio.begin() + static_cast<std::ptrdiff_t>(placed.first_file),
                                          encode_audio.begin() + static_cast<std::ptrdiff_t>(placed.last_file) + 1,
                                          [](char encode) { return encode != 0; });
  if (step.request.sources.size() > 1) {
    if (std::optional<std::string> refused = unjoinable(step.request.sources)) {
      step.kind = Step::Kind::SkipAfterLine;
      step.skip_reason = std::move(*refused);
      return step;
    }
    step.request.list_path = output / text_path(concat_list_name(position, clip.play_id));
    // Files of one recording number their streams alike: the first file's ids serve.
    if (placed.first_file < info.file_stream_ids.size()) step.request.stream_ids = info.file_stream_ids[placed.first_file];
  }
  step.kind = Step::Kind::Cut;
  return step;
}

/// Turns the cuts of pitches an earlier run left whole, with this run's
/// settings, into keeps, and clears away what it left half-written, before any
/// new cut is written beside it. A clip cut with other settings stays until
/// its new cut replaces it.
void keep_earlier_clips(const fs::path& output, const std::vector<ApiClip>& clips, bool dry_run,
                        std::vector<Step>& steps) {
  EarlierClips earlier(output);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (steps[i].kind != Step::Kind::Cut) continue;
    EarlierClip found = earlier.of(clips[i]);
    if (!dry_run) {
      for (const fs::path& leftover : found.leftovers) discard(leftover);
    }
    if (found.whole) {
      steps[i].kind = Step::Kind::Keep;
      steps[i].earlier = *found.whole;
    } else if (found.outdated) {
      steps[i].outdated = *found.outdated;
    }
  }
}

/// The key frame each cut of a transport stream starts from, each file's
/// frames read once, before the first cut; a stop ends the reading between files.
void find_key_frames(const Recording& recording, const Placement& placement, const StopSignal* stop,
                     std::vector<Step>& steps) {
  const std::vector<bool>& transport = recording.info.file_transport_streams;
  KeyFrameTimes key_frames(stop);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (stop != nullptr && stop->requested()) return;
    const ClipPlacement& placed = placement.clips[i];
    if (steps[i].kind != Step::Kind::Cut || placed.first_file >= transport.size() || !transport[placed.first_file]) {
      continue;
    }
    steps[i].request.key_frame = key_frames.at_or_before(recording.files[placed.first_file], placed.offset);
  }
}

class Run {
 public:
  Run(const Recording& recording, const CutPlan& plan, std::size_t clip_count, ExtractSummary& summary)
      : recording_(recording), plan_(plan), clip_count_(clip_count), summary_(summary) {}

  /// Settles clip `position`: prints its lines, commits its cut, records it.
  /// An error ends the run.
  Result<void> settle(std::size_t position, const ApiClip& clip, const ClipPlacement& placed, Step& step);

  /// Runs the cuts of the clips ahead on the workers; without a pool each cut
  /// runs when its clip is settled.
  void start_pool(const std::vector<ApiClip>& clips, const Placement& placement, std::vector<Step>& steps);

  void report_progress(std::size_t position) const {
    if (plan_.on_progress) {
      plan_.on_progress(static_cast<float>(position + 1) / static_cast<float>(clip_count_));
    }
  }

  /// Ends the pool after the last clip: every picture made, those that could
  /// not be told once, on one line.
  void finish_pictures();

  /// Stops the pool. The pictures made stay: a kept clip's overwrote the one
  /// an earlier run's page shows, and the next sheet clears those it does not show.
  void abandon() {
    if (pool_) pool_->abandon();
  }

 private:
  /// Has the sheet's picture of the clip just saved or kept made, on the
  /// pool when there is one, else at once; `made`: the JPEG its cut made.
  void picture(std::size_t position, const ClipPlacement& placed, ClipRecord& record,
               std::optional<std::string> made = std::nullopt);
  void note_picture(std::size_t position, const Result<void>& made);

  /// An earlier run's clip takes this run's name for the pitch, in one rename.
  Result<void> keep(std::size_t position, const ClipPlacement& placed, const fs::path& earlier,
                    const fs::path& output_path, ClipRecord& record);

  const Recording& recording_;
  const CutPlan& plan_;
  std::size_t clip_count_;
  ExtractSummary& summary_;
  std::unique_ptr<CutPool> pool_;
  std::uint64_t pictures_asked_ = 0;
  std::uint64_t pictures_failed_ = 0;
  std::string first_picture_error_;
};

void Run::picture(std::size_t position, const ClipPlacement& placed, ClipRecord& record,
                  std::optional<std::string> made) {
  if (!plan_.sheet || plan_.dry_run) return;
  const fs::path picture = thumbnail_of(record.clip);
  ++pictures_asked_;
  if (made) return note_picture(position, write_thumbnail(plan_.output / picture, *made));
  ThumbnailRequest request = thumbnail_request(recording_, placed, plan_.output / picture);
  if (pool_) {
    PoolJob job;
    job.position = position;
    job.thumbnail = std::move(request);
    pool_->submit(std::move(job));
  } else {
    note_picture(position, make_thumbnail(request));
  }
}

void Run::note_picture(std::size_t position, const Result<void>& made) {
  ClipRecord& record = summary_.clips[position];
  if (made) {
    record.thumbnail = thumbnail_of(record.clip);
    return;
  }
  if (pictures_failed_++ == 0) first_picture_error_ = made.error().display();
}

void Run::finish_pictures() {
  if (pool_) {
    pool_->close();
    for (const PoolResult& result : pool_->take_thumbnails()) note_picture(result.position, result.thumbnail);
  }
  // Pictures a stop ended are not failures: the run reports its stop instead.
  const bool stopped = plan_.stop != nullptr && plan_.stop->requested();
  if (pictures_failed_ > 0 && !stopped) {
    say(stderr, "Clip sheet: {} of {} clips have no picture: {}\n", pictures_failed_, pictures_asked_,
        first_picture_error_);
  }
}

void Run::start_pool(const std::vector<ApiClip>& clips, const Placement& placement, std::vector<Step>& steps) {
  if (plan_.jobs <= 1 || plan_.dry_run) return;
  pool_ = std::make_unique<CutPool>(std::min(plan_.jobs, kMaxJobs), plan_.stop);
  // Each cut is written under the name its clip gets if every cut before it
  // succeeds; settling renames it to the name it really gets.
  std::uint64_t hoped_for = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (steps[i].kind == Step::Kind::Keep) ++hoped_for;
    if (steps[i].kind != Step::Kind::Cut) continue;
    const fs::path path = clip_output_path(plan_.output, clips[i], hoped_for++);
    steps[i].request.written_path = partial_path(path);
    PoolJob job{i, path.parent_path(), steps[i].request, std::nullopt};
    // A cut of one file makes its picture too, sparing the picture an ffmpeg run of its own.
    if (plan_.sheet && job.request.sources.size() == 1 && !job.request.key_frame) {
      ThumbnailRequest picture = thumbnail_request(recording_, placement.clips[i], {});
      if (picture.source.path == job.request.sources.front()) job.cut_picture = std::move(picture);
    }
    pool_->submit(std::move(job));
  }
  // The pool stays open for the pictures of the clips as they are saved, unless there are none.
  if (!plan_.sheet) pool_->close();
}

Result<void> Run::keep(std::size_t position, const ClipPlacement& placed, const fs::path& earlier,
                       const fs::path& output_path, ClipRecord& record) {
  if (!plan_.dry_run && earlier != output_path) {
    std::error_code error;
    fs::rename(earlier, output_path, error);
    if (error) {
      return std::unexpected(
          Error::os(fmt::format("cannot rename {} to {}", path_text(earlier), path_text(output_path)), error));
    }
  }
  say(stdout, "Keeping {}: cut by an earlier run\n", path_text(output_path));
  record.outcome = RecordOutcome::Kept;
  record.clip = output_path.lexically_relative(plan_.output);
  ++summary_.saved;
  ++summary_.kept;
  picture(position, placed, record);
  return {};
}

Result<void> Run::settle(std::size_t position, const ApiClip& clip, const ClipPlacement& placed, Step& step) {
  ClipRecord& record = summary_.clips[position];
  record.placed = true;
  record.seek = placed.position;
  record.duration = placed.duration;
  record.sources = step.request.sources;

  // A skip says why on the console and in the record, before or after the clip's line.
  const auto skip = [&] {
    say(stderr, "Skipping {}: {}\n", escape_controls(clip.play_id), step.skip_reason);
    record.outcome = RecordOutcome::Skipped;
    record.reason = step.skip_reason;
    ++summary_.skipped;
    return Result<void>{};
  };
  if (step.kind == Step::Kind::SkipBeforeFolder) return skip();

  const fs::path output_path = clip_output_path(plan_.output, clip, summary_.saved);
  if (step.kind == Step::Kind::Keep) return keep(position, placed, step.earlier, output_path, record);
  std::optional<PoolResult> pooled;
  if (pool_ && step.kind == Step::Kind::Cut) {
    pooled = pool_->take(position);
    if (!pooled->folder) return std::unexpected(pooled->folder.error());
  } else if (!plan_.dry_run) {
    if (auto created = create_output_folder(output_path.parent_path()); !created) return created;
  }

  // Play ids come from the service: their control characters are written out,
  // so one cannot move the cursor or recolour the terminal.
  say(stdout, "Clipping #{} {} → seek {}s for {}s → {}\n", summary_.saved, escape_controls(clip.play_id),
      format_seconds(placed.position), format_seconds(placed.duration), path_text(output_path));

  if (step.kind == Step::Kind::SkipAfterLine) return skip();
  if (plan_.dry_run) {
    record.outcome = RecordOutcome::Planned;
    record.clip = output_path.lexically_relative(plan_.output);
    ++summary_.saved;
    return {};
  }

  Result<CutOutcome> outcome = std::unexpected(Error::text("no cut"));
  if (pooled) {
    outcome = std::move(pooled->cut);
    if (outcome) {
      // ffmpeg's messages belong between this clip's lines, naming the file
      // as a one-by-one run would have named it.
      const std::string written = path_text(step.request.written_path);
      const std::string named = path_text(partial_path(output_path));
      say(stdout, "{}", replace_all(outcome->ffmpeg_out, written, named));
      say(stderr, "{}", replace_all(outcome->ffmpeg_err, written, named));
    }
  } else {
    step.request.written_path = partial_path(output_path);
    outcome = cut_clip(step.request, plan_.stop, FfmpegOutput::Inherited);
  }
  if (!outcome) return std::unexpected(outcome.error());

  switch (outcome->kind) {
    case CutOutcome::Kind::Whole:
      if (auto committed = commit_clip(step.request.written_path, output_path); !committed) {
        outcome->reason = committed.error().display();
        break;
      }
      // Under another number the outdated clip is not replaced by the rename.
      if (!step.outdated.empty() && step.outdated != output_path) discard(step.outdated);
      say(stdout, "Saved {}\n", path_text(output_path));
      record.outcome = RecordOutcome::Saved;
      record.clip = output_path.lexically_relative(plan_.output);
      ++summary_.saved;
      picture(position, placed, record, pooled ? std::move(pooled->cut_picture) : std::nullopt);
      return {};
    case CutOutcome::Kind::Interrupted:
      summary_.interrupted = true;
      return {};
    case CutOutcome::Kind::Failed:
      break;
  }
  say(stderr, "Failed to save clip {} to {}: {}\n", escape_controls(clip.play_id), path_text(output_path), outcome->reason);
  record.outcome = RecordOutcome::Failed;
  record.reason = outcome->reason;
  // The pitch has no clip now; one cut with other settings must not stand in for it.
  if (!step.outdated.empty()) discard(step.outdated);
  return {};
}

}  // namespace

Result<ExtractSummary> extract_clips(const Recording& recording, std::vector<ApiClip> clips, const CutPlan& plan,
                                     ExtractSummary* record) {
  ExtractSummary local;
  ExtractSummary& summary = record != nullptr ? *record : local;
  summary = ExtractSummary{};
  if (clips.empty()) return std::unexpected(Error::text("No clips to cut"));
  auto placed = place_clips(recording, clips, plan.calibration_offset);
  if (!placed) return std::unexpected(placed.error());
  const Placement& placement = *placed;
  summary.clips.resize(clips.size());
  summary.sync_offset = placement.sync_offset;
  // Adding zero turns a calibration of -0 into +0, which is shown with a plus sign.
  say(stdout, "Sync offset: {:.3f}s (including calibration {:+.3f}s)\n", placement.sync_offset,
      plan.calibration_offset + 0.0);

  const std::vector<std::string>& audio_codecs = recording.info.audio_codecs;
  const std::vector<char> encode_audio = audio_to_encode(audio_codecs, recording.files.size());
  for (std::size_t i = 0; i < encode_audio.size(); ++i) {
    if (encode_audio[i] == 0) continue;
    // Once per run, naming the first such codec: the clips are not what a plain copy would give.
    say(stdout, "Audio: {} cannot be copied into mp4 files; the clips get AAC audio, and their video is copied\n",
        escape_controls(audio_codecs[i]));
    break;
  }

  std::vector<Step> steps;
  steps.reserve(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    steps.push_back(plan_step(i, clips[i], placement.clips[i], recording, encode_audio, plan.output));
  }
  // A resumed run keeps the whole clips an earlier run left of a pitch (renamed
  // when its number is now another) and cuts only the rest.
  if (plan.resume) keep_earlier_clips(plan.output, clips, plan.dry_run, steps);
  if (!plan.dry_run) find_key_frames(recording, placement, plan.stop, steps);

  Run run(recording, plan, clips.size(), summary);
  run.start_pool(clips, placement, steps);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (plan.stop != nullptr && plan.stop->requested()) summary.interrupted = true;
    if (summary.interrupted) break;
    if (auto settled = run.settle(i, clips[i], placement.clips[i], steps[i]); !settled) {
      run.abandon();
      return std::unexpected(settled.error());
    }
    if (summary.interrupted) break;
    run.report_progress(i);
  }
  if (summary.interrupted) {
    run.abandon();
    return summary;
  }
  run.finish_pictures();
  // A stop while the last pictures were made: the clips are whole, but the
  // run was stopped all the same, and says so rather than "All done!".
  if (plan.stop != nullptr && plan.stop->requested()) {
    summary.interrupted = true;
    return summary;
  }

  say(stdout, "All done!\n");
  return summary;
}

}  // namespace tarnwick
