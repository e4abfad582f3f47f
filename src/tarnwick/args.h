// The parameters of one run, filled by the command line or by the desktop window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "tarnwick/camera_clock.h"
#include "tarnwick/recording_start.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick {

struct Args {
  std::filesystem::path input;      ///< one video file, or a folder of mp4 files
  std::filesystem::path output;     ///< folder that receives the inning folders
  std::uint32_t game_pk = 0;
  double calibration_offset = 0.0;  ///< seconds added to the sync offset, may be negative
  bool auto_calibration = false;    ///< find calibration_offset from the video before cutting
  CameraClock camera_clock;         ///< how the camera's clock was set; reads its creation time
  unsigned jobs = 1;                ///< cuts run at once
  bool dry_run = false;             ///< print the plan, cut nothing, create nothing
  bool resume = false;              ///< keep the clips an earlier run on the output folder cut
  std::optional<std::filesystem::path> report;  ///< where to write the run's report (.json or .csv)
  /// Where to draw the alignment as a PNG: motion, pitch windows and the search's curve.
  std::optional<std::filesystem::path> alignment_plot;
  TimelineMode timeline = TimelineMode::EndToEnd;  ///< how the source files are laid on the timeline
  /// When the first file began, given by the user in place of its own date.
  std::optional<GivenStart> recording_start;
};

}  // namespace tarnwick
