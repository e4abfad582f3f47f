#include "cli/run.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "cli/interrupts.h"
#include "tarnwick/alignment/alignment_plot.h"
#include "tarnwick/alignment/coverage.h"
#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run.h"
#include "tarnwick/cutting/run_report.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/service/clip.h"
#include "tarnwick/service/pitch_file.h"

namespace tarnwick::cli {
namespace {

constexpr int kFailed = 1;

/// Draws the alignment at `offset` into args.alignment_plot. A picture that
/// cannot be written does not stop the run; it is told, and the run fails at
/// its end, as with the report.
bool write_alignment_plot(const Args& args, const Recording& recording, std::span<const VideoFrame> frames,
                          std::span<const ApiClip> clips, double offset, const OffsetSearchResult* search) {
  if (auto written = tarnwick::write_alignment_plot(*args.alignment_plot, recording, frames, clips, offset, search);
      !written) {
    std::fflush(stdout);
    print_console(stderr, "Error: {}\n", written.error().diagnostic());
    return false;
  }
  return true;
}

PitchSource pitch_source(const Args& args) {
  PitchSource source;
  source.game_pk = args.plan.game_pk;
  source.file = args.pitches;
  source.options = args.pitch_options;
  return source;
}

/// Runs every step, noting in `report` what it learns on the way; the exit
/// status, or the first failure.
Result<int> run_steps(const Args& args, RunReport& report, bool& plot_failed) {
  // The folder is claimed before anything is read, so a second run on it
  // stops at once.
  auto lock = claim_run_folder(args.plan);
  if (!lock) return std::unexpected(lock.error());
  auto opened = open_recording(args.input, args.camera_clock, args.timeline, args.recording_start);
  if (!opened) return std::unexpected(opened.error());
  const Recording& recording = *opened;
  const VideoInfo& info = recording.info;
  for (const std::string& line : recording.file_notes) print_console(stdout, "{}\n", line);
  note_recording(report, recording);
  print_console(stdout, "Video start: {} (UTC), duration {}s\n", format_utc(info.recording_start),
                format_seconds(info.total_duration));
  for (const std::string& line : recording.start_notes) print_console(stdout, "{}\n", line);
  std::fflush(stdout);
  for (const std::string& line : recording.warnings) print_console(stderr, "{}\n", line);
  if (recording.timeline_error) return std::unexpected(*recording.timeline_error);

  auto list = load_pitch_list(pitch_source(args), args.camera_clock);
  if (!list) return std::unexpected(std::move(list.error()));
  for (const std::string& line : list->skipped) print_console(stderr, "{}\n", line);
  std::vector<ApiClip>& clips = list->clips;
  print_console(stdout, "Loaded {} clips\n", clips.size());
  if (!list->clock_note.empty()) print_console(stdout, "{}\n", list->clock_note);
  std::fflush(stdout);
  report.pitches = clips;

  // The search looks only so far either way: a list that cannot meet the
  // recording within its reach (another day, another game) is said at once
  // with both spans, not after reading every frame as "no offset stands out".
  // The offset it finds is checked again by the cut.
  if (args.auto_calibration) {
    if (auto refused = beyond_search_reach(recording, clips, args.plan.what_to_check)) {
      return std::unexpected(std::move(*refused));
    }
  }

  // The search and the picture read the frames once, laid on the timeline
  // the cuts will use, gaps and all.
  std::vector<VideoFrame> frames;
  if (args.auto_calibration || args.alignment_plot) {
    auto read = read_frames_on_timeline(recording);
    if (!read) return std::unexpected(read.error());
    frames = std::move(*read);
  }
  double offset = args.plan.calibration_offset;
  std::optional<double> strength;  // of the offset found, for the clip sheet
  if (!args.auto_calibration && args.alignment_plot) {
    plot_failed = !write_alignment_plot(args, recording, frames, clips, args.plan.calibration_offset, nullptr);
  }
  if (args.auto_calibration) {
    const OffsetSearchResult search = search_recording_offset(recording, frames, clips);
    report.offset_search = search;
    // A refused search leaves its picture too: it shows why, at the best it saw.
    if (args.alignment_plot) {
      plot_failed = !write_alignment_plot(args, recording, frames, clips, search.offset, &search);
    }
    if (!search.found) {
      // The run ends as a failed one, with our own sentence rather than a library error's quotes.
      const std::string line =
          fmt::format("no calibration offset stands out in the video (best {}s at strength {:.1f}, needs {:.1f}); "
                      "set --calibration-offset",
                      format_seconds(search.offset), search.strength, search.threshold);
      report.outcome = RunReport::Outcome::Failed;
      report.error = line;
      std::fflush(stdout);
      print_console(stderr, "Error: {}\n", line);
      return kFailed;
    }
    print_console(stdout, "Calibration offset found from the video: {}s (strength {:.1f}, next best {}s at {:.1f})\n",
                  format_seconds(search.offset), search.strength, format_seconds(search.runner_up_offset),
                  search.runner_up_strength);
    std::fflush(stdout);
    offset = search.offset;
    strength = search.strength;
    report.calibration_offset = search.offset;
  }

  // From here on an interrupt must not leave a half-written clip behind: it
  // stops the running cuts, which remove what they wrote.
  StopSignal stop;
  InterruptWatch interrupts(stop);
  CutPlan plan = args.plan;
  plan.pitch_list = list->identity;
  plan.calibration_offset = offset;
  plan.offset_strength = strength;
  plan.stop = &stop;
  ExtractSummary summary;
  report.pitch_list = list->identity;
  auto done = cut_recording(recording, std::move(clips), plan, std::move(*lock), &summary);
  note_cut(report, summary);
  if (!done) return std::unexpected(done.error());
  if (summary.interrupted) {
    report.outcome = RunReport::Outcome::Interrupted;
    std::fflush(stdout);
    print_console(stderr, "Interrupted: {} clips saved in {}\n", summary.saved, path_text(args.plan.output));
    return interrupts.exit_status();
  }
  if (args.plan.dry_run) {
    print_console(stdout, "Dry run: {} clips planned, {} skipped\n", summary.saved, summary.skipped);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int run(const Args& args) {
  RunReport report;
  report.game_pk = args.plan.game_pk;
  // Known before the file is read, so a run that fails on it still says which list it was.
  if (args.pitches) report.pitch_list = path_text(args.pitches->filename());
  report.calibration_offset = args.plan.calibration_offset;
  report.dry_run = args.plan.dry_run;
  report.camera_clock = args.camera_clock.name();

  bool plot_failed = false;
  auto done = run_steps(args, report, plot_failed);
  int status = done ? *done : kFailed;
  if (plot_failed && status == 0) status = kFailed;
  if (!done) {
    report.outcome = RunReport::Outcome::Failed;
    report.error = done.error().display();
    std::fflush(stdout);
    print_console(stderr, "Error: {}\n", done.error().diagnostic());
  }
  // The report says what happened whatever happened, so it is written last.
  if (args.report) {
    if (auto written = write_report(*args.report, report); !written) {
      std::fflush(stdout);
      print_console(stderr, "Error: {}\n", written.error().diagnostic());
      if (status == 0) status = kFailed;
    }
  }
  return status;
}

}  // namespace tarnwick::cli
