#include "tarnwick/cutting/run.h"

#include <utility>

#include "tarnwick/cutting/exports.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run_settings.h"

namespace tarnwick {

Result<FileLock> claim_run_folder(const CutPlan& plan) {
  // A dry run creates nothing, not even the output folder, and takes no lock.
  if (plan.dry_run) return FileLock{};
  return claim_output_folder(plan.output);
}

Result<ExtractSummary> cut_recording(const Recording& recording, std::vector<ApiClip> clips, const CutPlan& plan,
                                     std::optional<FileLock> claimed, ExtractSummary* record) {
  if (!claimed) {
    auto taken = claim_run_folder(plan);
    if (!taken) return std::unexpected(taken.error());
    claimed = std::move(*taken);
  }
  // The folder's clips from here on are cut with these settings; a resumed
  // run checks they are the ones its kept clips were cut with. A dry run
  // checks as well, so its plan shows what a real run would keep.
  const RunSettings settings = run_settings_of(recording, plan.game_pk, plan.calibration_offset);
  if (auto settled = settle_run_settings(plan.output, settings, plan.resume, !plan.dry_run); !settled) {
    return std::unexpected(settled.error());
  }
  auto done = extract_clips(recording, clips, plan, record);
  if (done) {
    if (auto finished = finish_run(recording, clips, plan, *done); !finished) return std::unexpected(finished.error());
    if (record != nullptr) record->interrupted = done->interrupted;
  }
  return done;
}

}  // namespace tarnwick
