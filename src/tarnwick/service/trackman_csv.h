// Reading a pitch-tracking unit's CSV export (Trackman's columns, which other
// systems write too) into the pitch list a run cuts: one clip per row, a
// window around the pitch's instant. A pure function over the file's bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/camera_clock.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// Seconds of video kept around a pitch's instant.
struct PitchWindow {
  double before = 3.0;
  double after = 5.0;
  double after_in_play = 10.0;  ///< for a pitch whose PitchCall is InPlay

  bool operator==(const PitchWindow&) const = default;
};

/// What shapes the clips read from a tracking export, as the user gives it.
struct PitchFileOptions {
  PitchWindow window;
  /// The game to take from a file that holds several (its GameID).
  std::optional<std::string> game_id;
  /// How the user picks one game of several, in the words of the program
  /// that reads the file: its flag, or what the window asks instead.
  std::string game_choice = "pick one with --game-id";
};

struct TrackmanOptions : PitchFileOptions {
  TrackmanOptions() = default;
  TrackmanOptions(PitchFileOptions options, CameraClock clock)
      : PitchFileOptions(std::move(options)), camera_clock(std::move(clock)) {}

  /// Reads Date and Time when a row has no UTC columns.
  CameraClock camera_clock;
};

/// Where the instants of the list's pitches came from.
struct PitchClocks {
  std::size_t utc_date_time = 0;   ///< UTCDateTime
  std::size_t utc_date_and_time = 0;  ///< UTCDate with UTCTime
  std::size_t camera = 0;          ///< Date with Time on the camera clock
};

struct TrackmanList {
  std::vector<ApiClip> clips;  ///< in the file's order
  /// One line per row left out: "row 7 skipped: no readable time".
  std::vector<std::string> skipped;
  PitchClocks clocks;
};

/// The pitches of one game of `text`. A file of several games is refused
/// unless options.game_id names one of them; so is a file without a usable row.
Result<TrackmanList> read_trackman_csv(std::string_view text, const TrackmanOptions& options);

/// "Pitch times from UTCDateTime", or the mix, for the run to say which clock it used.
std::string describe_pitch_clocks(const PitchClocks& clocks, const CameraClock& camera_clock);

}  // namespace tarnwick
