// The cutting loop: places every clip, then has ffmpeg stream-copy each one,
// joining consecutive source files through a temporary concat list.
#include "tarnwick/extract.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/cut.h"
#include "tarnwick/naming.h"
#include "tarnwick/timeline.h"

namespace tarnwick {

namespace {

namespace fs = std::filesystem;
using Outcome = ClipPlacement::Outcome;

// Looks for either character, so a lone carriage return counts as well.
bool has_line_break(const fs::path& path) { return path.native().find_first_of("\n\r") != std::string::npos; }

/// One console line, flushed at once: ffmpeg writes to the same streams, and
/// a log that joins standard output and standard error keeps the order.
template <typename... T>
void say(std::FILE* stream, fmt::format_string<T...> format, T&&... args) {
  fmt::print(stream, format, std::forward<T>(args)...);
  std::fflush(stream);
}

// State of one extract_clips call. It holds references to the caller's arguments, so it must not
// outlive that call. The summary is shared: cut updates it, and the loop reads it to know when to
// stop.
struct Run {
  const std::vector<fs::path>& input_files;
  const fs::path& output;
  const ProgressObserver& on_progress;
  const StopSignal* stop;
  std::size_t clip_count;
  ExtractSummary summary;

  void report_progress(std::size_t position) const {
    if (on_progress) {
      // Positions start at zero, so the last clip reports 1.0, and the second of four reports 0.5.
      // Skipped and failed clips count as progress too. clip_count is not zero because
      // extract_clips refuses an empty list.
      on_progress(static_cast<float>(position + 1) / static_cast<float>(clip_count));
    }
  }

  Result<void> cut(std::size_t position, const ApiClip& clip, const ClipPlacement& placed);
};

// Returns an error only for what must end the whole run. A clip that is skipped or fails is logged
// and returned as success, so the loop goes on; an interruption is also success, with the flag set
// in the summary.
Result<void> Run::cut(std::size_t position, const ApiClip& clip, const ClipPlacement& placed) {
  // The number is the count of clips saved so far, not the position in the list, so a skipped or
  // failed clip does not advance it.
  const fs::path output_path = clip_output_path(output, clip, summary.saved);
  // Done for each clip because the folder comes from the clip's own path; one that already exists
  // is no error.
  if (auto created = create_output_folder(output_path.parent_path()); !created) return created;

  say(stdout, "Clipping #{} {} → seek {}s for {}s → {}\n", summary.saved, clip.play_id,
      format_seconds(placed.position), format_seconds(placed.duration), output_path.string());

  // Handled after the line above is printed, so such a clip logs two lines, while the outcomes
  // filtered out in extract_clips log only the skip.
  if (placed.outcome == Outcome::BeyondSegments) {
    say(stderr, "Skipping {}: offset {}s beyond available segments\n", clip.play_id,
        format_seconds(placed.position));
    return {};
  }

  CutRequest request;
  // last_file is inclusive, hence the one added: first_file 1 and last_file 2 give two sources,
  // the second and third input files.
  request.sources.assign(input_files.begin() + static_cast<std::ptrdiff_t>(placed.first_file),
                         input_files.begin() + static_cast<std::ptrdiff_t>(placed.last_file) + 1);
  // The messages print placed.position, but the cut takes placed.offset; they are separate fields.
  request.offset = placed.offset;
  request.duration = placed.duration;
  request.output_path = output_path;
  if (request.sources.size() > 1) {
    // A line break would end the list's line early and name another file.
    for (const fs::path& file : request.sources) {
      if (has_line_break(file)) {
        say(stderr, "Skipping {}: source path {} contains a line break and cannot be joined\n", clip.play_id,
            file.string());
        return {};
      }
    }
    // The position keeps list names distinct even when two clips share the same play part. A
    // single source needs no list, so list_path is then left unset.
    request.list_path = output / fmt::format("concat_list_{}_{}.txt", position, play_part(clip.play_id));
  }

  // Two levels of failure: an error in the Result ends the run, while a Failed outcome costs only
  // this clip.
  Result<CutOutcome> outcome = cut_clip(request, stop);
  if (!outcome) return std::unexpected(outcome.error());
  switch (outcome->kind) {
    case CutOutcome::Kind::Saved:
      say(stdout, "Saved {}\n", output_path.string());
      ++summary.saved;
      break;
    case CutOutcome::Kind::Failed:
      say(stderr, "Failed to save clip {} to {}: {}\n", clip.play_id, output_path.string(), outcome->reason);
      break;
    case CutOutcome::Kind::Interrupted:
      summary.interrupted = true;
      break;
  }
  return {};
}

}  // namespace

Result<void> create_output_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(Error::os("cannot create output folder " + folder.string(), error.value()));
  return {};
}

Result<ExtractSummary> extract_clips(const Args& args, const std::vector<fs::path>& input_files,
                                     const std::vector<double>& file_durations, UtcInstant recording_start,
                                     double total_duration, std::vector<ApiClip> clips,
                                     const ProgressObserver& on_progress, const StopSignal* stop) {
  // Checked before anything is placed or cut; the progress fraction also divides by the number of
  // clips.
  if (clips.empty()) return std::unexpected(Error::text("No clips to cut"));
  // Files and durations are matched by index, so their counts have to agree.
  if (input_files.empty() || input_files.size() != file_durations.size()) {
    return std::unexpected(Error::text("Every input file needs exactly one duration"));
  }

  // All clips are placed before the first cut, and placement.clips is read below with the same
  // index as clips.
  const Placement placement =
      place_clips(args.calibration_offset, file_durations, recording_start, total_duration, clips);
  // Adding zero turns a calibration of -0 into +0, which is shown with a plus sign.
  say(stdout, "Sync offset: {:.3f}s (including calibration {:+.3f}s)\n", placement.sync_offset,
      args.calibration_offset + 0.0);

  Run run{input_files, args.output, on_progress, stop, clips.size(), {}};
  for (std::size_t i = 0; i < clips.size(); ++i) {
    // Looks for a stop before each clip, so a request made between cuts starts no further one. The
    // same signal goes to cut_clip for a stop during a cut; a null pointer means there is no
    // signal to check here.
    if (stop != nullptr && stop->requested()) run.summary.interrupted = true;
    if (run.summary.interrupted) return run.summary;
    const ApiClip& clip = clips[i];
    const ClipPlacement& placed = placement.clips[i];
    if (placed.outcome == Outcome::OutOfRange) {
      say(stderr, "Skipping {}: offset {}s out of range\n", clip.play_id, format_seconds(placed.position));
    } else if (placed.outcome == Outcome::NonPositiveDuration) {
      say(stderr, "Skipping {}: non-positive duration {}s\n", clip.play_id, format_seconds(placed.duration));
    } else if (auto cut = run.cut(i, clip, placed); !cut) {
      return std::unexpected(cut.error());
    }
    // Returns before the progress report, so an interrupted clip is not counted as done, and the
    // closing message is not printed.
    if (run.summary.interrupted) return run.summary;
    run.report_progress(i);
  }

  say(stdout, "All done!\n");
  return run.summary;
}

}  // namespace tarnwick
