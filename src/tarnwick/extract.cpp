// The cutting loop: places every clip, then has ffmpeg stream-copy each one,
// joining consecutive source files through a temporary concat list.
#include "tarnwick/extract.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/console.h"
#include "tarnwick/ffmpeg.h"
#include "tarnwick/naming.h"
#include "tarnwick/path_text.h"
#include "tarnwick/process.h"
#include "tarnwick/timeline.h"

namespace tarnwick {

namespace {

namespace fs = std::filesystem;
using Outcome = ClipPlacement::Outcome;

bool has_line_break(const fs::path& path) { return path_text(path).find_first_of("\n\r") != std::string::npos; }

/// The list format reads paths relative to the list itself, so each file is
/// written with its full path.
fs::path full_path(const fs::path& path) {
  std::error_code ignored;
  fs::path full = fs::absolute(path, ignored);
  return full.empty() ? path : full;
}

/// One "file '...'" line; a quote closes the quoted text, is escaped, and reopens it.
std::string concat_line(const fs::path& path) {
  std::string line = "file '";
  for (char c : path_text(full_path(path))) {
    if (c == '\'') {
      line += "'\\''";
    } else {
      line += c;
    }
  }
  line += "'\n";
  return line;
}

Result<void> write_concat_list(const fs::path& list_path, const std::vector<fs::path>& files) {
  std::FILE* list = open_file(list_path, "wb");
  if (list == nullptr) {
    return std::unexpected(Error::os(fmt::format("failed to create {}", path_text(list_path)), errno));
  }
  for (const fs::path& file : files) {
    const std::string line = concat_line(file);
    if (std::fwrite(line.data(), 1, line.size(), list) != line.size()) {
      const int code = errno;
      std::fclose(list);
      return std::unexpected(Error::os(fmt::format("failed to write {}", path_text(list_path)), code));
    }
  }
  if (std::fclose(list) != 0) {
    return std::unexpected(Error::os(fmt::format("failed to write {}", path_text(list_path)), errno));
  }
  return {};
}

/// One console line, flushed at once: ffmpeg writes to the same streams, and
/// a log that joins standard output and standard error keeps the order.
template <typename... T>
void say(std::FILE* stream, fmt::format_string<T...> format, T&&... args) {
  print_console(stream, format, std::forward<T>(args)...);
}

struct Run {
  const std::vector<fs::path>& input_files;
  const fs::path& output;
  const ProgressObserver& on_progress;
  std::size_t clip_count;
  std::uint64_t saved = 0;

  void report_progress(std::size_t position) const {
    if (on_progress) {
      on_progress(static_cast<float>(position + 1) / static_cast<float>(clip_count));
    }
  }

  Result<void> cut(std::size_t position, const ApiClip& clip, const ClipPlacement& placed);
};

Result<void> Run::cut(std::size_t position, const ApiClip& clip, const ClipPlacement& placed) {
  const fs::path output_path = clip_output_path(output, clip, saved);
  if (auto created = create_output_folder(output_path.parent_path()); !created) return created;

  say(stdout, "Clipping #{} {} → seek {}s for {}s → {}\n", saved, clip.play_id, format_seconds(placed.position),
      format_seconds(placed.duration), path_text(output_path));

  if (placed.outcome == Outcome::BeyondSegments) {
    say(stderr, "Skipping {}: offset {}s beyond available segments\n", clip.play_id,
        format_seconds(placed.position));
    return {};
  }

  // The seek stands before the input so ffmpeg seeks in the input instead of decoding up to it.
  std::vector<std::string> args{"-hide_banner", "-nostats", "-loglevel", "error"};
  args.insert(args.end(), {"-ss", format_seconds(placed.offset)});
  fs::path list_path;
  if (placed.outcome == Outcome::Spanning) {
    const std::vector<fs::path> joined(
        input_files.begin() + static_cast<std::ptrdiff_t>(placed.first_file),
        input_files.begin() + static_cast<std::ptrdiff_t>(placed.last_file) + 1);
    // A line break would end the list's line early and name another file.
    for (const fs::path& file : joined) {
      if (has_line_break(file)) {
        say(stderr, "Skipping {}: source path {} contains a line break and cannot be joined\n", clip.play_id,
            path_text(file));
        return {};
      }
    }
    list_path = output / text_path(fmt::format("concat_list_{}_{}.txt", position, play_part(clip.play_id)));
    if (auto written = write_concat_list(list_path, joined); !written) return written;
    args.insert(args.end(), {"-f", "concat", "-safe", "0", "-i", path_text(list_path)});
  } else {
    args.insert(args.end(), {"-i", path_text(input_files[placed.first_file])});
  }
  args.insert(args.end(), {"-t", format_seconds(placed.duration), "-c", "copy", "-y", path_text(output_path)});

  Result<ExitStatus> status = run_inherited(find_ffmpeg(), args);
  if (!status) return std::unexpected(status.error());
  std::error_code ignored;
  if (!list_path.empty()) fs::remove(list_path, ignored);

  if (status->success()) {
    say(stdout, "Saved {}\n", path_text(output_path));
    ++saved;
  } else {
    say(stderr, "Failed to save clip {} to {}: ffmpeg exited with {}\n", clip.play_id, path_text(output_path),
        status->render());
  }
  return {};
}

}  // namespace

Result<void> create_output_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(Error::os("cannot create output folder " + path_text(folder), error.value()));
  return {};
}

Result<void> extract_clips(const Args& args, const std::vector<fs::path>& input_files,
                           const std::vector<double>& file_durations, UtcInstant recording_start,
                           double total_duration, std::vector<ApiClip> clips,
                           const ProgressObserver& on_progress) {
  if (clips.empty()) return std::unexpected(Error::text("No clips to cut"));
  if (input_files.empty() || input_files.size() != file_durations.size()) {
    return std::unexpected(Error::text("Every input file needs exactly one duration"));
  }

  const Placement placement =
      place_clips(args.calibration_offset, file_durations, recording_start, total_duration, clips);
  // Adding zero turns a calibration of -0 into +0, which is shown with a plus sign.
  say(stdout, "Sync offset: {:.3f}s (including calibration {:+.3f}s)\n", placement.sync_offset,
      args.calibration_offset + 0.0);

  Run run{input_files, args.output, on_progress, clips.size()};
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const ApiClip& clip = clips[i];
    const ClipPlacement& placed = placement.clips[i];
    if (placed.outcome == Outcome::OutOfRange) {
      say(stderr, "Skipping {}: offset {}s out of range\n", clip.play_id, format_seconds(placed.position));
    } else if (placed.outcome == Outcome::NonPositiveDuration) {
      say(stderr, "Skipping {}: non-positive duration {}s\n", clip.play_id, format_seconds(placed.duration));
    } else if (auto cut = run.cut(i, clip, placed); !cut) {
      return cut;
    }
    run.report_progress(i);
  }

  say(stdout, "All done!\n");
  return {};
}

}  // namespace tarnwick
