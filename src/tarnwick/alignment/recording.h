// Opening a recording: the one way both programs turn the source a user
// chose into files with durations, starts and a place on the timeline, and
// the lines that tell the user how it was read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/camera_clock.h"
#include "tarnwick/error.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/recording_start.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick {

struct Recording {
  std::filesystem::path source;
  /// In the order of the timeline, never empty: as listed end to end, by
  /// their starts by creation times.
  std::vector<std::filesystem::path> files;
  /// Each file's place in the listing (0 for the first file listed).
  std::vector<std::size_t> listed_positions;
  /// What the probe read, one entry per file in the order of `files`, with
  /// every start read on `camera_clock` and moved by `given_start`; where
  /// each start came from is info.date_sources.
  VideoInfo info;
  CameraClock camera_clock;
  /// The start the user gave the first file listed; the others keep their places after it.
  std::optional<GivenStart> given_start;
  TimelineMode timeline = TimelineMode::EndToEnd;
  /// Seconds from the recording start to each file's start on `timeline`;
  /// empty when the files cannot be laid on it (see timeline_error).
  std::vector<double> file_starts;
  std::optional<Error> timeline_error;
  /// Lines for standard output said as the files are listed ("Taking 2 .mov files…").
  std::vector<std::string> file_notes;
  /// Lines for standard output on where the start came from and on which
  /// clock it was read ("Camera clock: …"), said after the start itself;
  /// none for a creation time on the default clock.
  std::vector<std::string> start_notes;
  /// Lines for standard error: what may put clips in the wrong place.
  std::vector<std::string> warnings;

  /// Where the last file ends on the timeline; 0 when the files are not laid.
  double timeline_end() const;
};

/// The file whose start the lines on the recording's start describe: the one
/// the user gave a start, the first listed, even when the timeline puts an
/// earlier file before it; otherwise the first on the timeline.
std::size_t described_file(const Recording& recording);

/// Where that file's start came from, in the words the lines on it use:
/// "as given", "from FILE's creation time", and so on.
std::string start_source_words(const Recording& recording);

/// Lists the source's files, probes them, reads their starts on `clock`
/// (the first one listed at `given_start` when there is one), and lays them
/// on `timeline`. Listing and probing errors end the opening; files that
/// cannot be laid on `timeline` are not an error here, they leave
/// timeline_error set (the window lets the user choose another timeline).
Result<Recording> open_recording(const std::filesystem::path& source, const CameraClock& clock,
                                 TimelineMode timeline, const std::optional<GivenStart>& given_start = {});

/// The same files with their starts read again on `clock`, the first one
/// listed at `given_start` (at its own date when there is none), without
/// probing again, and laid on the same timeline. An error when a file's date
/// has no UTC instant on that clock.
Result<Recording> read_starts_again(const Recording& recording, const CameraClock& clock,
                                    const std::optional<GivenStart>& given_start);

/// read_starts_again with the recording's own given start.
Result<Recording> read_on_clock(const Recording& recording, const CameraClock& clock);

/// The same files laid on `timeline`, in its order, with its warnings.
Recording lay_on_timeline(Recording recording, TimelineMode timeline);

/// Every clip placed on the files as the recording lays them: end to end, or
/// each at its own start with the gaps between. An error when the files
/// cannot be laid on the recording's timeline.
Result<Placement> place_clips(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset);

}  // namespace tarnwick
