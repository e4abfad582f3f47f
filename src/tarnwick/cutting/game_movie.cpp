#include "tarnwick/cutting/game_movie.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/pitch_title.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/probe_report.h"
#include "tarnwick/media/mp4_check.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::int64_t milliseconds(double seconds) { return std::llround(std::max(0.0, seconds) * 1000.0); }

/// Microseconds as seconds with six decimals, "-0.021333" for -21333.
std::string seconds_text(std::int64_t microseconds) {
  const std::int64_t size = microseconds < 0 ? -microseconds : microseconds;
  return fmt::format("{}{}.{:06}", microseconds < 0 ? "-" : "", size / 1000000, size % 1000000);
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

std::vector<MovieChapter> movie_chapters(std::span<const ExportPitch> pitches, double movie_duration) {
  std::vector<const ExportPitch*> order;
  for (const ExportPitch& pitch : pitches) order.push_back(&pitch);
  std::ranges::stable_sort(order, [](const ExportPitch* a, const ExportPitch* b) { return a->start < b->start; });
  const std::int64_t movie_end = milliseconds(movie_duration);
  std::vector<MovieChapter> chapters;
  // An mp4's chapters run from the movie's start: without a chapter of its
  // own, the time before the first pitch would become part of it, and the
  // first pitch's chapter would start at 0.
  if (!order.empty() && milliseconds(order.front()->start) > 0) {
    chapters.push_back({0, std::min(milliseconds(order.front()->start), movie_end), "Before the first pitch"});
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::int64_t start = std::min(milliseconds(order[i]->start), movie_end);
    const std::int64_t next = i + 1 < order.size() ? milliseconds(order[i + 1]->start) : movie_end;
    chapters.push_back({start, std::max(start, std::min(next, movie_end)), pitch_title(order[i]->pitch)});
  }
  return chapters;
}

std::string chapters_text(std::span<const MovieChapter> chapters) {
  std::string text = ";FFMETADATA1\n";
  for (const MovieChapter& chapter : chapters) {
    text += fmt::format("[CHAPTER]\nTIMEBASE=1/1000\nSTART={}\nEND={}\ntitle={}\n", chapter.start, chapter.end,
                        ffmetadata_value(chapter.title));
  }
  return text;
}

std::string movie_list_text(const Recording& recording, std::span<const MovieChapter> chapters,
                            std::int64_t list_start) {
  std::string text = "ffconcat version 1.0\n";
  // As in a joined clip: only the picture and sound streams, whose time
  // stamps the cameras' other tracks would shift.
  if (!recording.info.file_stream_ids.empty()) {
    for (const std::string& id : recording.info.file_stream_ids.front()) {
      text += fmt::format("stream\nexact_stream_id {}\n", id);
    }
  }
  for (const fs::path& file : recording.files) text += concat_file_line(file);
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    text += fmt::format("chapter {} {} {}\n", i, seconds_text(chapters[i].start * 1000 + list_start),
                        seconds_text(chapters[i].end * 1000 + list_start));
  }
  return text;
}

namespace {

std::vector<std::string> concat_input(const fs::path& list) {
  return {"-hide_banner", "-loglevel", "error", "-stats", "-f", "concat", "-safe", "0", "-i", path_text(list)};
}

void append_output(std::vector<std::string>& args, const Recording& recording, const fs::path& written) {
  if (any_audio_to_encode(recording)) {
    args.insert(args.end(), {"-c:v", "copy", "-c:a", "aac", "-b:a", "192k"});
  } else {
    args.insert(args.end(), {"-c", "copy"});
  }
  args.insert(args.end(), {"-y", path_text(written)});
}

/// The concat list's start time in microseconds, as ffmpeg will see it when
/// it reads the list: only its first file is opened for that.
Result<std::int64_t> list_start_time(const fs::path& list, const StopSignal* stop) {
  Result<CapturedOutput> probed = run_captured(
      find_ffprobe(),
      {"-v", "error", "-f", "concat", "-safe", "0", "-show_entries", "format=start_time", "-of",
       "default=noprint_wrappers=1:nokey=1", path_text(list)},
      stop);
  if (!probed) return std::unexpected(probed.error());
  if (!probed->status.success()) {
    return std::unexpected(Error::text(fmt::format("ffprobe exited with {} reading the files' start: {}",
                                                   probed->status.render(), probed->err)));
  }
  std::string said = probed->out;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  Result<double> seconds = read_start_time(said.empty() ? std::nullopt : std::optional(said), path_text(list));
  if (!seconds) return std::unexpected(seconds.error());
  return std::llround(*seconds * 1e6);
}

}  // namespace

std::vector<std::string> titled_movie_arguments(const Recording& recording, const fs::path& list,
                                                std::span<const MovieChapter> chapters, const fs::path& written) {
  std::vector<std::string> args = concat_input(list);
  // The list's own global tags stay out, as with the metadata file's none.
  args.insert(args.end(), {"-map", "0:v", "-map", "0:a?", "-map_metadata", "-1", "-map_chapters", "0"});
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    args.push_back(fmt::format("-metadata:c:{}", i));
    // One line, as the metadata file's titles are.
    std::string title = chapters[i].title;
    std::ranges::replace_if(title, [](unsigned char c) { return c < 0x20 || c == 0x7F; }, ' ');
    args.push_back("title=" + title);
  }
  append_output(args, recording, written);
  return args;
}

std::vector<std::string> metadata_movie_arguments(const Recording& recording, const fs::path& list,
                                                  const fs::path& chapters, const fs::path& written) {
  std::vector<std::string> args = concat_input(list);
  args.insert(args.end(), {"-i", path_text(chapters), "-map", "0:v", "-map", "0:a?", "-map_metadata", "1",
                           "-map_chapters", "1"});
  append_output(args, recording, written);
  return args;
}

Result<MovieOutcome> write_game_movie(const Recording& recording, std::span<const ExportPitch> pitches,
                                      const fs::path& movie, const StopSignal* stop) {
  if (std::optional<std::string> refused = unjoinable(recording.files)) return std::unexpected(Error::text(*refused));
  const fs::path written = partial_path(movie);
  const fs::path list = beside(written, ".files.txt");
  const fs::path chapters = beside(written, ".chapters.txt");
  const auto clean_up = [&] {
    discard(list);
    discard(chapters);
  };
  const std::vector<MovieChapter> marks = movie_chapters(pitches, recording.info.total_duration);
  const auto failed = [&](const Error& error) -> Result<MovieOutcome> {
    clean_up();
    return std::unexpected(error);
  };
  if (auto done = write_whole_file(list, movie_list_text(recording)); !done) return failed(done.error());
  std::vector<std::string> args = titled_movie_arguments(recording, list, marks, written);
  bool titled = fits_command_line(find_ffmpeg(), args);
  if (titled && !marks.empty()) {
    // The list is probed as it stands, then written again with its chapters
    // placed against what the probe found. Where ffprobe cannot tell, the
    // metadata file's chapters need no such placing.
    Result<std::int64_t> list_start = list_start_time(list, stop);
    titled = list_start.has_value();
    if (titled) {
      if (auto again = write_whole_file(list, movie_list_text(recording, marks, *list_start)); !again) {
        return failed(again.error());
      }
    }
  }
  if (!titled) {
    if (auto done = write_whole_file(chapters, chapters_text(marks)); !done) return failed(done.error());
    args = metadata_movie_arguments(recording, list, chapters, written);
  }
  Result<ExitStatus> status = ExitStatus{};
  if (stop == nullptr || !stop->requested()) status = run_inherited(find_ffmpeg(), args, stop);
  clean_up();
  if (!status) {
    discard(written);
    return std::unexpected(status.error());
  }
  if (stop != nullptr && stop->requested()) {
    discard(written);
    return MovieOutcome::Interrupted;
  }
  if (std::optional<std::string> failure = ffmpeg_failure(*status, written)) {
    discard(written);
    return std::unexpected(Error::text(fmt::format("cannot write {}: {}", path_text(movie), *failure)));
  }
  if (auto committed = commit_clip(written, movie); !committed) return std::unexpected(committed.error());
  return MovieOutcome::Written;
}

}  // namespace tarnwick
