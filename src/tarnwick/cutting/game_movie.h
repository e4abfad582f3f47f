// The whole recording as one movie: its files stream-copied end to end in
// timeline order through ffmpeg's concat list, with one chapter per pitch
// from an ffmpeg metadata file.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/export_pitches.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

/// A value of ffmpeg's metadata file: = ; # \ get a backslash before them,
/// and control characters (line breaks among them) become spaces, so a
/// title stays one line.
std::string ffmetadata_value(std::string_view text);

/// The metadata file (";FFMETADATA1") with one [CHAPTER] per pitch in
/// milliseconds (TIMEBASE=1/1000), in the order they start, each running
/// to the next one's start and the last to `movie_duration`, titled with
/// pitch_title; before them, from 0, a chapter "Before the first pitch".
std::string chapters_text(std::span<const ExportPitch> pitches, double movie_duration);

/// The concat list that joins every file of the recording, in timeline order.
std::string movie_list_text(const Recording& recording);

/// The ffmpeg arguments that write the movie to `written`.
std::vector<std::string> movie_arguments(const Recording& recording, const std::filesystem::path& list,
                                         const std::filesystem::path& chapters, const std::filesystem::path& written);

enum class MovieOutcome { Written, Interrupted };

/// Writes the movie to `movie`: under its partial_path first, renamed once
/// ffmpeg ended well and the file is whole. ffmpeg's own progress line shows
/// how far it has got. A stop, or a failure (the error says why), leaves
/// nothing under either name, nor the lists beside it.
Result<MovieOutcome> write_game_movie(const Recording& recording, std::span<const ExportPitch> pitches,
                                      const std::filesystem::path& movie, const StopSignal* stop);

}  // namespace tarnwick
