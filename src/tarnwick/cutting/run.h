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
/// claimed before opening the recording, then settles the settings the
/// folder's clips are cut with: a resumed run is refused when they differ
/// from those stored; a dry run checks but stores nothing. Then extract_clips.
/// `record`, when given, holds what happened to each pitch whatever the
/// outcome.
Result<ExtractSummary> cut_recording(const Recording& recording, std::vector<ApiClip> clips, const CutPlan& plan,
                                     std::optional<FileLock> claimed = std::nullopt,
                                     ExtractSummary* record = nullptr);

}  // namespace tarnwick
