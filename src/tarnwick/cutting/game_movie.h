// The whole recording as one movie: its files stream-copied end to end in
// timeline order through ffmpeg's concat list, with one chapter per pitch,
// timed in that list and titled on ffmpeg's command line (or, when the titles
// would make the line too long or ffprobe cannot tell where the list starts,
// both from an ffmpeg metadata file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/export_pitches.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

/// A value of ffmpeg's metadata file: = ; # \ get a backslash before them,
/// and control characters (line breaks among them) become spaces, so a
/// title stays one line.
std::string ffmetadata_value(std::string_view text);

/// One chapter of the movie, in milliseconds of the movie's time.
struct MovieChapter {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string title;
};

/// One chapter per pitch, in the order they start, each running to the next
/// one's start and the last to `movie_duration`, titled with pitch_title;
/// before them, from 0, a chapter "Before the first pitch".
std::vector<MovieChapter> movie_chapters(std::span<const ExportPitch> pitches, double movie_duration);

/// The metadata file (";FFMETADATA1") with one [CHAPTER] per chapter in
/// milliseconds (TIMEBASE=1/1000).
std::string chapters_text(std::span<const MovieChapter> chapters);

/// The concat list that joins every file of the recording, in timeline order,
/// with a `chapter` line per chapter when there are any. ffmpeg moves the
/// list's chapters by as much as it moves the packets, the negative of the
/// list's start time as ffprobe reports it (`list_start`, in microseconds:
/// AAC's priming samples make it about -21 ms), so they are written that much
/// earlier.
std::string movie_list_text(const Recording& recording, std::span<const MovieChapter> chapters = {},
                            std::int64_t list_start = 0);

/// The ffmpeg arguments that write the movie to `written` from the concat
/// list alone, its chapters titled by `-metadata:c:N` options.
std::vector<std::string> titled_movie_arguments(const Recording& recording, const std::filesystem::path& list,
                                                std::span<const MovieChapter> chapters,
                                                const std::filesystem::path& written);

/// The same with the chapters from the metadata file `chapters` as a second
/// input: ffmpeg then reads each input on a thread of its own and hands every
/// packet across, which takes about twice as long, so this is only for
/// titles too long for one command line.
std::vector<std::string> metadata_movie_arguments(const Recording& recording, const std::filesystem::path& list,
                                                  const std::filesystem::path& chapters,
                                                  const std::filesystem::path& written);

enum class MovieOutcome { Written, Interrupted };

/// Writes the movie to `movie`: under its partial_path first, renamed once
/// ffmpeg ended well and the file is whole. ffmpeg's own progress line shows
/// how far it has got. A stop, or a failure (the error says why), leaves
/// nothing under either name, nor the lists beside it.
Result<MovieOutcome> write_game_movie(const Recording& recording, std::span<const ExportPitch> pitches,
                                      const std::filesystem::path& movie, const StopSignal* stop);

}  // namespace tarnwick
