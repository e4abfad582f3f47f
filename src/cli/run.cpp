#include "cli/run.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "cli/interrupts.h"
#include "tarnwick/alignment/alignment_plot.h"
#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run_report.h"
#include "tarnwick/cutting/run_settings.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/service/clip.h"

namespace tarnwick::cli {
namespace {

constexpr int kFailed = 1;

/// Draws the alignment at `offset` into args.alignment_plot. A picture that
/// cannot be written does not stop the run; it is told, and the run fails at
/// its end, as with the report.
bool write_alignment_plot(const Args& args, const Recording& recording, std::span<const VideoFrame> frames,
                          std::span<const ApiClip> clips, double offset, const OffsetSearchResult* search) {
  const double total = recording.timeline_end();
  const std::vector<double> motion = motion_series(frames, total);
  AlignmentPlot plot;
  plot.motion = motion;
  plot.total_duration = total;
  plot.file_starts = recording.file_starts;
  plot.file_durations = recording.info.file_durations;
  plot.bands = pitch_bands(clips, recording.info.recording_start, offset);
  plot.search = search;
  if (auto written = write_png(*args.alignment_plot, draw_alignment_plot(plot)); !written) {
    std::fflush(stdout);
    print_console(stderr, "Error: {}\n", written.error().diagnostic());
    return false;
  }
  return true;
}

/// Runs every step, noting in `report` what it learns on the way; the exit
/// status, or the first failure.
Result<int> run_steps(const Args& args, RunReport& report, bool& plot_failed) {
  // A dry run creates nothing, not even the output folder, and takes no lock.
  FileLock lock;
  if (!args.dry_run) {
    auto claimed = claim_output_folder(args.output);
    if (!claimed) return std::unexpected(claimed.error());
    lock = std::move(*claimed);
  }
  auto opened = open_recording(args.input, args.camera_clock, args.timeline, args.recording_start);
  if (!opened) return std::unexpected(opened.error());
  const Recording& recording = *opened;
  const std::vector<std::filesystem::path>& files = recording.files;
  const VideoInfo& info = recording.info;
  for (const std::string& line : recording.file_notes) print_console(stdout, "{}\n", line);
  for (std::size_t i = 0; i < files.size(); ++i) report.sources.push_back({files[i], info.file_durations[i]});
  report.recording_start = info.recording_start;
  report.video = info.video;
  print_console(stdout, "Video start: {} (UTC), duration {}s\n", format_utc(info.recording_start),
                format_seconds(info.total_duration));
  for (const std::string& line : recording.start_notes) print_console(stdout, "{}\n", line);
  std::fflush(stdout);
  for (const std::string& line : recording.warnings) print_console(stderr, "{}\n", line);
  if (recording.timeline_error) return std::unexpected(*recording.timeline_error);
  const std::vector<double>& starts = recording.file_starts;

  auto clips = fetch_clips(ClipClient(args.game_pk));
  if (!clips) return std::unexpected(Error::clip_fetch(std::move(clips.error())));
  print_console(stdout, "Loaded {} clips\n", clips->size());
  std::fflush(stdout);
  report.pitches = *clips;

  // The search and the picture read the frames once, laid on the timeline
  // the cuts will use, gaps and all.
  std::vector<VideoFrame> frames;
  if (args.auto_calibration || args.alignment_plot) {
    auto read = read_frames_on_timeline(files, starts);
    if (!read) return std::unexpected(read.error());
    frames = std::move(*read);
  }
  Args settled = args;
  if (!args.auto_calibration && args.alignment_plot) {
    plot_failed = !write_alignment_plot(args, recording, frames, *clips, args.calibration_offset, nullptr);
  }
  if (args.auto_calibration) {
    const OffsetSearchResult search = search_offset(frames, recording.timeline_end(), info.recording_start, *clips);
    report.offset_search = search;
    // A refused search leaves its picture too: it shows why, at the best it saw.
    if (args.alignment_plot) {
      plot_failed = !write_alignment_plot(args, recording, frames, *clips, search.offset, &search);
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
    settled.calibration_offset = search.offset;
    report.calibration_offset = search.offset;
  }

  // The folder's clips from here on are cut with these settings; a resumed
  // run checks they are the ones its kept clips were cut with.
  // A dry run checks as well, so its plan shows what a real run would keep.
  if (auto settled_settings = settle_run_settings(args.output, run_settings_of(settled, files), args.resume,
                                                  !args.dry_run);
      !settled_settings) {
    return std::unexpected(settled_settings.error());
  }

  // From here on an interrupt must not leave a half-written clip behind: it
  // stops the running cuts, which remove what they wrote.
  StopSignal stop;
  InterruptWatch interrupts(stop);
  ExtractOptions options;
  options.stop = &stop;
  options.jobs = args.jobs;
  options.dry_run = args.dry_run;
  options.audio_codecs = info.audio_codecs;
  options.start_times = info.file_start_times;
  options.frame_rate = info.video.frame_rate;
  options.stream_ids = info.file_stream_ids;
  if (args.timeline == TimelineMode::CreationTimes) options.file_starts = starts;
  ExtractSummary summary;
  auto done = extract_clips(settled, files, info.file_durations, info.recording_start, info.total_duration,
                            std::move(*clips), options, &summary);
  if (!summary.clips.empty()) {
    report.sync_offset = summary.sync_offset;
    report.clips = summary.clips;
  }
  if (!done) return std::unexpected(done.error());
  if (summary.interrupted) {
    report.outcome = RunReport::Outcome::Interrupted;
    std::fflush(stdout);
    print_console(stderr, "Interrupted: {} clips saved in {}\n", summary.saved, path_text(args.output));
    return interrupts.exit_status();
  }
  if (args.dry_run) {
    print_console(stdout, "Dry run: {} clips planned, {} skipped\n", summary.saved, summary.skipped);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int run(const Args& args) {
  RunReport report;
  report.game_pk = args.game_pk;
  report.calibration_offset = args.calibration_offset;
  report.dry_run = args.dry_run;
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
