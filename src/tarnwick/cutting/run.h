// A run of the cutting, as both programs start one: the output folder
// claimed, the settings stored for a resumed run, the clips placed and cut.
#pragma once

#include <optional>
#include <vector>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/file_lock.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// The output folder held for a run of `plan`: created and locked, so that no
/// other run writes its clips at the same time. A dry run creates nothing and
/// holds no lock (an empty FileLock).
Result<FileLock> claim_run_folder(const CutPlan& plan);

/// Cuts `clips` from `recording` as `plan` says. Claims the output folder
/// (claim_run_folder, held to the end) unless `claimed` holds what the caller
/// claimed before opening the recording. A resumed run is refused when the
/// settings differ from those the folder's clips were cut with, and any run
/// when no pitch falls inside the recording (plan.what_to_check says what to
/// check); only then are the settings stored (a dry run stores nothing), and
/// a list that barely meets the recording is warned of. Then extract_clips,
/// the clip sheet once the clips are whole (plan.sheet), and finish_run: the
/// playlist and the exports, a stop during them ending the run as interrupted.
/// `record`, when given, holds what happened to each pitch whatever the
/// outcome.
Result<ExtractSummary> cut_recording(const Recording& recording, std::vector<ApiClip> clips, const CutPlan& plan,
                                     std::optional<FileLock> claimed = std::nullopt,
                                     ExtractSummary* record = nullptr);

}  // namespace tarnwick
