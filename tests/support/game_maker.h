// Generated games for the offset search: a small recording in which every
// pitch is a burst of frame-to-frame texture change in the middle of its
// clip's window, as a pitcher's delivery is, over a background that may move
// and carry grain, with distractor bursts at random times; and the pitch list
// for it as the clip-data service would serve it, its times shifted by a
// known camera clock error. Made with the real ffmpeg; the same seed makes
// the same game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/encoders.h"
#include "tarnwick/error.h"

namespace tarnwick::testing {

struct GameSpec {
  std::uint32_t seed = 1;
  double seconds = 120.0;        ///< length of the recording
  int files = 1;                 ///< the recording split into this many files of equal length
  std::string size = "160x90";
  int rate = 25;
  int keyframe_interval = 50;    ///< frames
  double gap_min = 12.0;         ///< seconds from one pitch to the next, drawn evenly from [gap_min, gap_max]
  double gap_max = 30.0;
  double clip_seconds = 8.0;     ///< length of each clip's window
  double burst_seconds = 2.0;    ///< length of a pitch's motion, centred in its window (±0.3 s)
  int pitch_motion = 2;          ///< 1 weak, 2 clear, 3 strong
  int background = 1;            ///< 0 still, 1 some movement, 2 much movement
  int grain = 0;                 ///< strength of the camera grain, 0 for none
  double distractors = 0.0;      ///< distractor bursts per pitch, 0 to 1
  double pitches_before = 0.0;   ///< seconds of pitches listed before the recording starts
  double pitches_after = 0.0;    ///< seconds of pitches listed after it ends
  double clock_error = 0.0;      ///< the calibration offset that is right, seconds
  enum class Kind { Pitches, RandomMotion, Still };
  /// RandomMotion: bursts only at random times, none at the pitches; Still: a picture that never changes.
  Kind kind = Kind::Pitches;
  /// How the game is encoded, as cameras do: "x264" (ultrafast, no B-frames),
  /// "x264-b" (veryfast, 3 B-frames, b-pyramid), "x264-b-flat" (the same
  /// without b-pyramid), "x265" (ultrafast) or "x265-superfast".
  std::string encoder = "x264";
  std::string container = "mp4";  ///< "mp4" or "ts" (a transport stream, as AVCHD writes)
};

struct Game {
  std::vector<std::filesystem::path> files;
  std::string clips_json;  ///< {"clips": [...]}, the service's answer
  std::size_t pitches = 0;
};

/// The recording starts at 21:10:03 UTC on 7 April 2024 (17:10:03 Eastern in
/// the files' creation time).
inline constexpr const char* kGameStartUtc = "2024-04-07T21:10:03Z";

/// Writes the game's files into `folder` (part1.mp4, part2.mp4, ..., or .ts).
/// With TARNWICK_TEST_MEDIA_CACHE naming a folder, the game is copied from
/// the cache of games there, made into it first if it is not yet there
/// (game_cache.h); without it, made afresh.
Result<Game> make_game(const std::filesystem::path& folder, const GameSpec& spec);

/// The same, always made afresh with ffmpeg, whatever the environment says.
Result<Game> make_fresh_game(const std::filesystem::path& folder, const GameSpec& spec);

/// Gives the game's files the modification times a fresh game's have (a
/// transport stream's say when each file ended); an mp4's are left as written.
Result<void> date_game_files(const Game& game, const GameSpec& spec);

}  // namespace tarnwick::testing
