#include "cli/run.h"

#include <cstdio>

#include <fmt/format.h>

#include "tarnwick/clip.h"
#include "tarnwick/console.h"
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
  auto info = probe_video(*files);
  if (!info) return std::unexpected(info.error());
  print_console(stdout, "Video start: {} (UTC), duration {}s\n", format_utc(info->recording_start),
                format_seconds(info->total_duration));

  auto clips = fetch_clips(ClipClient(args.game_pk));
  if (!clips) return std::unexpected(Error::clip_fetch(std::move(clips.error())));
  print_console(stdout, "Loaded {} clips\n", clips->size());

  return extract_clips(args, *files, info->file_durations, info->recording_start, info->total_duration,
                       std::move(*clips));
}

}  // namespace

int run(const Args& args) {
  if (auto done = run_steps(args); !done) {
    std::fflush(stdout);
    print_console(stderr, "Error: {}\n", done.error().diagnostic());
    return 1;
  }
  return 0;
}

}  // namespace tarnwick::cli
