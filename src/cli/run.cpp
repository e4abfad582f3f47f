#include "cli/run.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "cli/interrupts.h"
#include "tarnwick/clip.h"
#include "tarnwick/console.h"
#include "tarnwick/error.h"
#include "tarnwick/extract.h"
#include "tarnwick/ffmpeg.h"
#include "tarnwick/file_timeline.h"
#include "tarnwick/offset_finder.h"
#include "tarnwick/path_text.h"
#include "tarnwick/probe.h"
#include "tarnwick/run_report.h"
#include "tarnwick/timeline.h"

namespace tarnwick::cli {
namespace {

constexpr int kFailed = 1;

/// Runs every step, noting in `report` what it learns on the way; the exit
/// status, or the first failure.
Result<int> run_steps(const Args& args, RunReport& report) {
  // A dry run creates nothing, not even the output folder.
  if (!args.dry_run) {
    if (auto created = create_output_folder(args.output); !created) return std::unexpected(created.error());
  }
  auto listed = list_input_files(args.input);
  if (!listed) return std::unexpected(listed.error());
  if (listed->took_mov_files) {
    print_console(stdout, "Taking {} .mov files: the folder holds no .mp4 files\n", listed->files.size());
  }
  const std::vector<std::filesystem::path>& files = listed->files;
  auto info = probe_video(files, args.camera_clock);
  if (!info) return std::unexpected(info.error());
  for (std::size_t i = 0; i < files.size(); ++i) report.sources.push_back({files[i], info->file_durations[i]});
  report.recording_start = info->recording_start;
  print_console(stdout, "Video start: {} (UTC), duration {}s\n", format_utc(info->recording_start),
                format_seconds(info->total_duration));
  // Only a clock the user chose is worth a line: the default run prints what it always has.
  if (args.camera_clock.is_auto()) {
    if (const auto& date = info->creation_dates.front()) {
      print_console(stdout, "Camera clock: auto ({} from the file's own creation date)\n",
                    format_utc_offset(date->offset));
    } else {
      print_console(stdout, "Camera clock: auto (no creation date with an offset in {}; read as eastern)\n",
                    path_text(files.front()));
    }
  } else if (args.camera_clock != CameraClock()) {
    print_console(stdout, "Camera clock: {} ({} at the recording start)\n", args.camera_clock.name(),
                  format_utc_offset(args.camera_clock.utc_offset_at(info->camera_reading)));
  }
  std::fflush(stdout);
  // Laid end to end, every pitch after a gap would be cut early by the gap:
  // the files' own creation times show it, so the user hears of it.
  if (args.timeline == TimelineMode::EndToEnd) {
    for (const FileGap& gap : gaps_by_creation_times(info->file_durations, info->file_utc_starts)) {
      print_console(stderr,
                    "Warning: {} starts {}s after {} ends, by their creation times; the run lays them end to end "
                    "(--timeline creation-times lays each file at its own start)\n",
                    path_text(files[gap.file]), format_seconds(gap.seconds), path_text(files[gap.file - 1]));
    }
  }
  auto starts = file_starts_on_timeline(*info, args.timeline, files);
  if (!starts) return std::unexpected(starts.error());

  auto clips = fetch_clips(ClipClient(args.game_pk));
  if (!clips) return std::unexpected(Error::clip_fetch(std::move(clips.error())));
  print_console(stdout, "Loaded {} clips\n", clips->size());
  std::fflush(stdout);
  report.pitches = *clips;

  Args settled = args;
  if (args.auto_calibration) {
    // The search lays the frames on the timeline the cuts will use, gaps and all.
    auto search = find_calibration_offset(files, *starts, timeline_end(*starts, info->file_durations),
                                          info->recording_start, *clips);
    if (!search) return std::unexpected(search.error());
    report.offset_search = *search;
    if (!search->found) {
      // The run ends as a failed one, with our own sentence rather than a library error's quotes.
      const std::string line =
          fmt::format("no calibration offset stands out in the video (best {}s at strength {:.1f}, needs {:.1f}); "
                      "set --calibration-offset",
                      format_seconds(search->offset), search->strength, search->threshold);
      report.outcome = RunReport::Outcome::Failed;
      report.error = line;
      std::fflush(stdout);
      print_console(stderr, "Error: {}\n", line);
      return kFailed;
    }
    print_console(stdout, "Calibration offset found from the video: {}s (strength {:.1f}, next best {}s at {:.1f})\n",
                  format_seconds(search->offset), search->strength, format_seconds(search->runner_up_offset),
                  search->runner_up_strength);
    std::fflush(stdout);
    settled.calibration_offset = search->offset;
    report.calibration_offset = search->offset;
  }

  // From here on an interrupt must not leave a half-written clip behind: it
  // stops the running cuts, which remove what they wrote.
  StopSignal stop;
  InterruptWatch interrupts(stop);
  ExtractOptions options;
  options.stop = &stop;
  options.jobs = args.jobs;
  options.dry_run = args.dry_run;
  options.audio_codecs = info->audio_codecs;
  if (args.timeline == TimelineMode::CreationTimes) options.file_starts = *starts;
  ExtractSummary summary;
  auto done = extract_clips(settled, files, info->file_durations, info->recording_start, info->total_duration,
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

  auto done = run_steps(args, report);
  int status = done ? *done : kFailed;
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
