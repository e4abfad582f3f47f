// Which recording times the six calibration previews show, and where each lies in the files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnwick/datetime.h"
#include "tarnwick/service/clip.h"

namespace tarnwick::gui {

/// Seconds from the start of the first input file, one per slot; absent when a slot has no time.
using PreviewTimes = std::array<std::optional<double>, 6>;

inline constexpr std::array<const char*, 6> kSlotCaptions = {
    "First clip start", "First clip end", "Middle clip start",
    "Middle clip end",  "Last clip start", "Last clip end"};

/// Lowest and highest calibration offset the slider and the prefetch reach, in seconds.
inline constexpr std::int32_t kMinOffset = -12;
inline constexpr std::int32_t kMaxOffset = 12;
/// How far on either side of the slider's value previews are fetched ahead.
inline constexpr std::int32_t kPrefetchDistance = 12;

/// The six times for the calibration offset `offset` (seconds, base and slider
/// together): start and end of the first clip, of the latest clip starting in the
/// first half of the recording, and of the latest clip inside it. A `picked`
/// pitch (its index in the list) takes the middle pair instead.
PreviewTimes compute_preview_times(std::span<const ApiClip> clips,
                                   std::optional<UtcInstant> recording_start,
                                   double total_duration, double offset,
                                   std::optional<std::size_t> picked = std::nullopt);

/// The first, middle and last clip the previews show by themselves (indexes
/// in the list), as compute_preview_times chooses them; none where a pair has no clip.
using PreviewPitches = std::array<std::optional<std::size_t>, 3>;
PreviewPitches preview_pitches(std::span<const ApiClip> clips, std::optional<UtcInstant> recording_start,
                               double total_duration, double offset);

struct FileSeek {
  std::size_t file_index = 0;
  double seek = 0.0;
};

/// The file holding recording time t and the position inside it; none at or past the end.
std::optional<FileSeek> map_time_to_file(std::span<const double> file_durations, double t);

/// The same for files that begin at `file_starts` (ascending): none in a gap
/// between two files, where there is no frame to show.
std::optional<FileSeek> map_time_to_file(std::span<const double> file_starts, std::span<const double> file_durations,
                                         double t);

/// The offsets whose previews are requested for `offset`, nearest first:
/// offset, +1, -1, +2, -2, ... up to 12 away, only those inside the slider's range.
std::vector<std::int32_t> offsets_around(std::int32_t offset);

/// The caption under a slot's picture: its name, or "-" when it has no time.
const char* slot_caption(std::size_t slot, std::optional<double> t);

/// The same with a picked pitch (1-based place `pitch`, 0 for none): the
/// middle pair reads "Pitch {k} start" and "Pitch {k} end".
std::string slot_caption(std::size_t slot, std::optional<double> t, std::uint32_t pitch);

/// The caption's tooltip, "83.40s"; "0.00s" when the slot has no time.
std::string slot_tooltip(std::optional<double> t);

}  // namespace tarnwick::gui
