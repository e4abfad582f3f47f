#include "cli/run.h"

#include <cstdio>

#include <fmt/format.h>

#include "tarnwick/clip.h"
#include "tarnwick/error.h"
#include "tarnwick/extract.h"
#include "tarnwick/ffmpeg.h"
#include "tarnwick/probe.h"

namespace tarnwick::cli {
namespace {

Result<void> create_output_folder(const std::filesystem::path& output) {
  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (error) return std::unexpected(Error::os("cannot create output folder " + output.string(), error.value()));
  return {};
}

Result<void> run_steps(const Args& args) {
  if (auto created = create_output_folder(args.output); !created) return created;
  auto files = collect_input_files(args.input);
  if (!files) return std::unexpected(files.error());
  auto info = probe_video(*files);
  if (!info) return std::unexpected(info.error());
  fmt::print("Video start: {} (UTC), duration {:.3f}s\n", format_utc(info->recording_start), info->total_duration);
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
