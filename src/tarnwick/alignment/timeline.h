// Placing pitches on the recording: files laid end to end, one sync offset per run.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "tarnwick/datetime.h"
#include "tarnwick/service/clip.h"
#include "tarnwick/text.h"  // format_seconds, which the times placed here are written with

namespace tarnwick {

/// a − b in seconds, truncated toward zero to whole milliseconds first. Exact
/// for any two instants: the widest difference is some 18 billion seconds.
double seconds_between(UtcInstant a, UtcInstant b);

/// One clip's stretch of the recording's timeline, before any file has a say:
/// where it starts and how long the pitch runs, in seconds.
struct ClipWindow {
  double position = 0.0;  ///< P
  double duration = 0.0;  ///< the pitch's end less its start; may be 0 or less
};

struct ClipWindows {
  double sync_offset = 0.0;         ///< Y, calibration included
  std::vector<ClipWindow> windows;  ///< one per clip, in list order
};

/// Where every clip lies at `calibration_offset`. The first clip as listed,
/// not the earliest, anchors the sync offset: Y is its start less the
/// recording start plus the calibration, and each clip lies its own distance
/// from the first after Y. The one rule the cut, the strip, the previews and
/// the offset search all place clips by. Empty for no clips.
ClipWindows clip_windows(std::span<const ApiClip> clips, UtcInstant recording_start, double calibration_offset);

struct ClipPlacement {
  /// InGap: the clip starts where no file is, after first_file ends and before the next begins.
  enum class Outcome { OutOfRange, NonPositiveDuration, BeyondSegments, SingleFile, Spanning, InGap };

  Outcome outcome = Outcome::OutOfRange;
  double position = 0.0;       ///< P: seconds on the timeline
  double duration = 0.0;       ///< D, after shortening to the end of the recording or of a file before a gap
  std::size_t first_file = 0;  ///< s (cuts, and the file before the gap for InGap)
  std::size_t last_file = 0;   ///< e (cuts only; == s for a single-file cut)
  double offset = 0.0;         ///< O: seconds inside the first file (cuts only)
};

struct Placement {
  double sync_offset = 0.0;            ///< Y, calibration included
  std::vector<ClipPlacement> clips;    ///< one per clip, in list order
};

/// Places every clip. Needs at least one clip and one duration per file; the
/// first clip, not the earliest, anchors the sync offset.
Placement place_clips(double calibration_offset, std::span<const double> file_durations,
                      UtcInstant recording_start, double total_duration,
                      std::span<const ApiClip> clips);

/// Places every clip on a timeline where file k begins at `file_starts[k]`
/// seconds (ascending, the first at 0, as file_starts_on_timeline gives them).
/// Where a file does not begin exactly at the end of the one before, there is
/// a gap: a clip starting in it is InGap, and a clip running into it ends with
/// its file. Laid end to end, the result is that of the overload above.
Placement place_clips(double calibration_offset, std::span<const double> file_starts,
                      std::span<const double> file_durations, UtcInstant recording_start,
                      std::span<const ApiClip> clips);

}  // namespace tarnwick
