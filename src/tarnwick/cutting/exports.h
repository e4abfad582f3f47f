// What a run writes beyond its clips, once they are cut (or planned): the
// playlist of the clips, the Sportscode timeline and the game movie.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/export_pitches.h"
#include "tarnwick/cutting/export_plan.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// The exports `plan` asks for, of `pitches`: the timeline first (quick, and
/// what a dry run is for), then the movie. Prints a line for each file
/// written, and one when the timeline goes with a movie of several files
/// that is not being written. Returns true when a stop ended the movie, which
/// then leaves nothing under its name. A dry run writes the timeline and
/// only says where the movie would go.
Result<bool> write_exports(const Recording& recording, std::span<const ExportPitch> pitches,
                           const ExportPlan& plan, const StopSignal* stop, bool dry_run = false);

/// The exports of `clips` placed at `calibration_offset` without cutting, as
/// the window writes them: refused as a cut is when no pitch falls inside
/// the recording (naming `what_to_check`), so no empty timeline passes for
/// one. True when a stop ended the movie.
Result<bool> export_recording(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset,
                              const ExportPlan& plan, const StopSignal* stop, std::string_view what_to_check);

/// The end of a run that cut (cut_recording): the playlist of the clips in
/// the folder, unless a dry run, then the exports of the plan. A stop during
/// the movie marks `summary` interrupted.
Result<void> finish_run(const Recording& recording, std::span<const ApiClip> clips, const CutPlan& plan,
                        ExtractSummary& summary);

}  // namespace tarnwick
