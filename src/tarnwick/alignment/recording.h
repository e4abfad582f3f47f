// Opening a recording: the one way both programs turn the source a user
// chose into files with durations, starts and a place on the timeline, and
// the lines that tell the user how it was read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/camera_clock.h"
#include "tarnwick/error.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick {

/// Where a file's start was read from.
enum class DateSource {
  CreationTime,  ///< its creation time, read on the camera clock
  CreationDate,  ///< the creation date it states with its own offset, which the auto clock takes
};

struct Recording {
  std::filesystem::path source;
  /// In recording order, never empty.
  std::vector<std::filesystem::path> files;
  /// A folder without .mp4 files, whose .mov files were taken instead.
  bool took_mov_files = false;
  /// What the probe read, with every start on `camera_clock`.
  VideoInfo info;
  CameraClock camera_clock;
  /// One per file: where its start in info.file_utc_starts came from.
  std::vector<DateSource> date_sources;
  TimelineMode timeline = TimelineMode::EndToEnd;
  /// Seconds from the recording start to each file's start on `timeline`;
  /// empty when the files cannot be laid on it (see timeline_error).
  std::vector<double> file_starts;
  std::optional<Error> timeline_error;
  /// Lines for standard output said as the files are listed ("Taking 2 .mov files…").
  std::vector<std::string> file_notes;
  /// Lines for standard output on how the start was read ("Camera clock: …"),
  /// said after the start itself; none for the default clock.
  std::vector<std::string> clock_notes;
  /// Lines for standard error: what may put clips in the wrong place.
  std::vector<std::string> warnings;

  /// Where the last file ends on the timeline; 0 when the files are not laid.
  double timeline_end() const;
};

/// Lists the source's files, probes them reading creation times on `clock`,
/// and lays them on `timeline`. Listing and probing errors end the opening;
/// files that cannot be laid on `timeline` are not an error here, they leave
/// timeline_error set (the window lets the user choose another timeline).
Result<Recording> open_recording(const std::filesystem::path& source, const CameraClock& clock,
                                 TimelineMode timeline);

/// The same files with their starts read again on `clock`, without probing
/// again, and laid on the same timeline. An error when a file's creation time
/// has no UTC instant on that clock.
Result<Recording> read_on_clock(const Recording& recording, const CameraClock& clock);

/// The same files laid on `timeline`, with that timeline's warnings.
Recording lay_on_timeline(Recording recording, TimelineMode timeline);

}  // namespace tarnwick
