// What a run writes beyond its clips, once they are cut (or planned): the
// playlist of the clips, the Sportscode timeline and the game movie.
#pragma once

#include <filesystem>
#include <optional>
#include <span>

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

/// The end of a run that cut (cut_recording): the playlist of the clips in
/// the folder, unless a dry run, then the exports of the plan. A stop during
/// the movie marks `summary` interrupted.
Result<void> finish_run(const Recording& recording, std::span<const ApiClip> clips, const CutPlan& plan,
                        ExtractSummary& summary);

}  // namespace tarnwick
