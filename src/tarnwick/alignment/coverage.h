// How many pitches fall inside the recording, and the words for a list that
// misses it: the recording's span and the pitches' span side by side, so the
// user sees which of the two is wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// What a list that misses the recording tells a command-line user to check.
inline constexpr std::string_view kCommandLineChecks = "--game-pk, --recording-start or --camera-clock";
/// The same, when the list came from --pitches.
inline constexpr std::string_view kPitchFileChecks = "--pitches, --recording-start or --camera-clock";

struct Coverage {
  std::size_t inside = 0;  ///< pitches whose window meets the recording
  std::size_t total = 0;
  /// Seconds either way the pitches were allowed to move; 0 for one offset.
  double reach = 0.0;
  /// "it runs 2027-01-03 19:09:34 to 19:09:54 UTC (from a.mp4's modification
  /// time), the pitches 2024-04-07 21:10:08 to 21:58:40 UTC"
  std::string spans;
};

/// The pitches placed at `calibration_offset` (by clip_windows) that meet the
/// recording. A pitch that only starts before it or runs past its end counts:
/// its clip is then a skip of its own, and the list and the recording meet.
/// With `reach`, a pitch counts when some offset within `reach` seconds of
/// `calibration_offset` either way would make it meet the recording.
Coverage pitch_coverage(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset,
                        double reach = 0.0);

/// The error of a run with pitches of which none falls inside the recording;
/// none otherwise. It ends "; check {what_to_check}".
std::optional<Error> no_pitch_inside(const Coverage& coverage, std::string_view what_to_check = kCommandLineChecks);

/// no_pitch_inside for the offset search, said before it starts: none of the
/// pitches meets the recording at any offset it tries (kMaxOffsetSearched
/// either way). None when the files are not laid on a timeline.
std::optional<Error> beyond_search_reach(const Recording& recording, std::span<const ApiClip> clips,
                                         std::string_view what_to_check = kCommandLineChecks);

/// "Warning: only 1 of 4 pitches fall inside the recording (…)" when fewer
/// than half of them do (but some); none otherwise.
std::optional<std::string> few_pitches_inside(const Coverage& coverage);

}  // namespace tarnwick
