// The pitches as the exports show them: each placed pitch's stretch of the
// movie the exports go with, read from the same placement the cut uses.
//
// The movie is the recording's files joined end to end (the source file
// itself for a one-file recording). On a timeline laid by creation times the
// files have gaps between them, which the movie closes: a time on the
// timeline becomes its file's start in the movie, the sum of the durations
// of the files before it, plus its distance into the file.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

struct ExportPitch {
  ApiClip pitch;
  double start = 0.0;  ///< seconds from the movie's start
  double end = 0.0;
  /// The clip cut, kept or planned for it, relative to the output folder; empty without one.
  std::filesystem::path clip;
};

/// Where `timeline_seconds` lies in the movie of the recording's files.
double movie_time(const Recording& recording, double timeline_seconds);

/// The pitches a run placed on the files (cut, kept, planned or failed), in
/// list order, with the clips it has for them. `clips` is the list the run cut.
std::vector<ExportPitch> export_pitches(const Recording& recording, std::span<const ApiClip> clips,
                                        const ExtractSummary& summary);

/// The pitches placed at `calibration_offset` without cutting, as the cut
/// would place them; none has a clip.
Result<std::vector<ExportPitch>> export_pitches(const Recording& recording, std::span<const ApiClip> clips,
                                                double calibration_offset);

}  // namespace tarnwick
