// What the command line asks of one run: the parsed arguments, of which the
// plan of the cut is the part the library's run reads.
#pragma once

#include <filesystem>
#include <optional>

#include "tarnwick/camera_clock.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/recording_start.h"
#include "tarnwick/service/pitch_file.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick::cli {

struct Args {
  std::filesystem::path input;      ///< one video file, or a folder of video files
  /// The output folder, the Game PK, the calibration offset (seconds, may
  /// be negative), jobs, dry run and resume, as the run hands them on. The
  /// clip sheet is written unless --no-sheet says otherwise.
  CutPlan plan = [] {
    CutPlan sheet;
    sheet.sheet = true;
    return sheet;
  }();
  bool auto_calibration = false;    ///< find the calibration offset from the video before cutting
  CameraClock camera_clock;         ///< how the camera's clock was set; reads its creation time
  std::optional<std::filesystem::path> report;  ///< where to write the run's report (.json or .csv)
  /// Where to draw the alignment as a PNG: motion, pitch windows and the search's curve.
  std::optional<std::filesystem::path> alignment_plot;
  TimelineMode timeline = TimelineMode::EndToEnd;  ///< how the source files are laid on the timeline
  /// When the first file began, given by the user in place of its own date.
  std::optional<GivenStart> recording_start;
  /// The pitch list read from this file in place of the Game PK's (--pitches).
  std::optional<std::filesystem::path> pitches;
  /// --game-id, --before, --after and --after-in-play: how a tracking export's rows become clips.
  PitchFileOptions pitch_options;
};

}  // namespace tarnwick::cli
