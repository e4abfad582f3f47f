#include "cli/run.h"

#include <cstdio>

#include <fmt/format.h>

#include "tarnwick/clip.h"
#include "tarnwick/error.h"
#include "tarnwick/extract.h"
#include "tarnwick/ffmpeg.h"
#include "tarnwick/probe.h"
#include "tarnwick/timeline.h"

namespace tarnwick::cli {
namespace {

Result<void> run_steps(const Args& args) {
  if (auto created = create_output_folder(args.output); !created) return created;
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

  return extract_clips(args, *files, info->file_durations, info->recording_start, info->total_duration,
                       std::move(*clips));
}

}  // namespace

int run(const Args& args) {
  if (auto done = run_steps(args); !done) {
    std::fflush(stdout);
    fmt::print(stderr, "Error: {}\n", done.error().diagnostic());
    return 1;
  }
  return 0;
}

}  // namespace tarnwick::cli
