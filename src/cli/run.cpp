#include "cli/run.h"

#include <cstdio>

#include <fmt/format.h>

#include "cli/interrupts.h"
#include "tarnwick/clip.h"
#include "tarnwick/error.h"
#include "tarnwick/extract.h"
#include "tarnwick/ffmpeg.h"
#include "tarnwick/probe.h"
#include "tarnwick/timeline.h"

namespace tarnwick::cli {
namespace {

constexpr int kFailed = 1;

/// Runs every step; the exit status, or the first failure.
Result<int> run_steps(const Args& args) {
  if (auto created = create_output_folder(args.output); !created) return std::unexpected(created.error());
  auto files = collect_input_files(args.input);
  if (!files) return std::unexpected(files.error());
  auto info = probe_video(*files, args.camera_clock);
  if (!info) return std::unexpected(info.error());
  fmt::print("Video start: {} (UTC), duration {}s\n", format_utc(info->recording_start),
             format_seconds(info->total_duration));
  // Only a clock the user chose is worth a line: the default run prints what it always has.
  if (args.camera_clock != CameraClock()) {
    fmt::print("Camera clock: {} ({} at the recording start)\n", args.camera_clock.name(),
               format_utc_offset(args.camera_clock.utc_offset_at(info->camera_reading)));
  }
  std::fflush(stdout);

  auto clips = fetch_clips(ClipClient(args.game_pk));
  if (!clips) return std::unexpected(Error::clip_fetch(std::move(clips.error())));
  fmt::print("Loaded {} clips\n", clips->size());
  std::fflush(stdout);

  // From here on an interrupt must not leave a half-written clip behind: it
  // stops the running cut, which removes what it wrote.
  StopSignal stop;
  InterruptWatch interrupts(stop);
  ExtractOptions options;
  options.stop = &stop;
  auto summary = extract_clips(args, *files, info->file_durations, info->recording_start, info->total_duration,
                               std::move(*clips), options);
  if (!summary) return std::unexpected(summary.error());
  if (!summary->interrupted) return 0;
  std::fflush(stdout);
  fmt::print(stderr, "Interrupted: {} clips saved in {}\n", summary->saved, args.output.string());
  return interrupts.exit_status();
}

}  // namespace

int run(const Args& args) {
  auto done = run_steps(args);
  if (!done) {
    std::fflush(stdout);
    fmt::print(stderr, "Error: {}\n", done.error().diagnostic());
    return kFailed;
  }
  return *done;
}

}  // namespace tarnwick::cli
