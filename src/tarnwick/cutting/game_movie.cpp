#include "tarnwick/cutting/game_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/pitch_title.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/mp4_check.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::int64_t milliseconds(double seconds) { return std::llround(std::max(0.0, seconds) * 1000.0); }

/// One "file '...'" line with the full path, as the clips' lists write it: a
/// quote closes the quoted text, is escaped, and reopens it.
std::string file_line(const fs::path& path) {
  std::error_code ignored;
  const fs::path full = fs::absolute(path, ignored);
  std::string line = "file '";
  for (char c : path_text(full.empty() ? path : full)) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return line + "'\n";
}

bool any_audio_to_encode(const Recording& recording) {
  return std::ranges::any_of(recording.info.audio_codecs,
                             [](const std::string& codec) { return !audio_copies_into_mp4(codec); });
}

/// The movie's lists live beside it, so they are on the disk it is written to.
fs::path beside(const fs::path& movie, std::string_view suffix) {
  fs::path path = movie;
  path += suffix;
  return path;
}

}  // namespace

std::string ffmetadata_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '=' || c == ';' || c == '#' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string chapters_text(std::span<const ExportPitch> pitches, double movie_duration) {
  std::vector<const ExportPitch*> order;
  for (const ExportPitch& pitch : pitches) order.push_back(&pitch);
  std::ranges::stable_sort(order, [](const ExportPitch* a, const ExportPitch* b) { return a->start < b->start; });
  const std::int64_t movie_end = milliseconds(movie_duration);
  std::string text = ";FFMETADATA1\n";
  // An mp4's chapters run from the movie's start: without a chapter of its
  // own, the time before the first pitch would become part of it, and the
  // first pitch's chapter would start at 0.
  if (!order.empty() && milliseconds(order.front()->start) > 0) {
    text += fmt::format("[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND={}\ntitle=Before the first pitch\n",
                        std::min(milliseconds(order.front()->start), movie_end));
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::int64_t start = std::min(milliseconds(order[i]->start), movie_end);
    const std::int64_t next = i + 1 < order.size() ? milliseconds(order[i + 1]->start) : movie_end;
    const std::int64_t end = std::max(start, std::min(next, movie_end));
    text += fmt::format("[CHAPTER]\nTIMEBASE=1/1000\nSTART={}\nEND={}\ntitle={}\n", start, end,
                        ffmetadata_value(pitch_title(order[i]->pitch)));
  }
  return text;
}

std::string movie_list_text(const Recording& recording) {
  std::string text;
  // As in a joined clip: only the picture and sound streams, whose time
  // stamps the cameras' other tracks would shift.
  if (!recording.info.file_stream_ids.empty()) {
    for (const std::string& id : recording.info.file_stream_ids.front()) {
      text += fmt::format("stream\nexact_stream_id {}\n", id);
    }
  }
  for (const fs::path& file : recording.files) text += file_line(file);
  return text;
}

std::vector<std::string> movie_arguments(const Recording& recording, const fs::path& list, const fs::path& chapters,
                                         const fs::path& written) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-stats", "-f", "concat", "-safe", "0",
                                "-i", path_text(list), "-i", path_text(chapters),
                                "-map", "0:v", "-map", "0:a?", "-map_metadata", "1", "-map_chapters", "1"};
  if (any_audio_to_encode(recording)) {
    args.insert(args.end(), {"-c:v", "copy", "-c:a", "aac", "-b:a", "192k"});
  } else {
    args.insert(args.end(), {"-c", "copy"});
  }
  args.insert(args.end(), {"-y", path_text(written)});
  return args;
}

Result<MovieOutcome> write_game_movie(const Recording& recording, std::span<const ExportPitch> pitches,
                                      const fs::path& movie, const StopSignal* stop) {
  for (const fs::path& file : recording.files) {
    if (path_text(file).find_first_of("\n\r") != std::string::npos) {
      return std::unexpected(
          Error::text(fmt::format("source path {} contains a line break and cannot be joined", path_text(file))));
    }
  }
  const fs::path written = partial_path(movie);
  const fs::path list = beside(written, ".files.txt");
  const fs::path chapters = beside(written, ".chapters.txt");
  const auto clean_up = [&] {
    discard(list);
    discard(chapters);
  };
  if (auto done = write_whole_file(list, movie_list_text(recording)); !done) return std::unexpected(done.error());
  if (auto done = write_whole_file(chapters, chapters_text(pitches, recording.info.total_duration)); !done) {
    clean_up();
    return std::unexpected(done.error());
  }
  Result<ExitStatus> status = run_inherited(find_ffmpeg(), movie_arguments(recording, list, chapters, written), stop);
  clean_up();
  if (!status) {
    discard(written);
    return std::unexpected(status.error());
  }
  if (stop != nullptr && stop->requested()) {
    discard(written);
    return MovieOutcome::Interrupted;
  }
  std::string failure;
  if (!status->success()) {
    failure = fmt::format("ffmpeg exited with {}", status->render());
  } else if (!is_whole_mp4(written)) {
    failure = fmt::format("ffmpeg exited with {} but the file is incomplete", status->render());
  }
  if (!failure.empty()) {
    discard(written);
    return std::unexpected(Error::text(fmt::format("cannot write {}: {}", path_text(movie), failure)));
  }
  if (auto committed = commit_clip(written, movie); !committed) return std::unexpected(committed.error());
  return MovieOutcome::Written;
}

}  // namespace tarnwick
