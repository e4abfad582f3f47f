#include "tarnwick/cutting/run.h"

#include <cstdio>
#include <utility>

#include "tarnwick/cutting/clip_sheet.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run_settings.h"
#include "tarnwick/platform/console.h"

namespace tarnwick {
namespace {

/// The sheet is an aid to the clips: one that cannot be written is told, and the run stands.
void write_sheet(const Recording& recording, const std::vector<ApiClip>& clips, const CutPlan& plan,
                 const ExtractSummary& summary) {
  if (auto written = write_clip_sheet(recording, clips, plan, summary); !written) {
    print_console(stderr, "Clip sheet not written: {}\n", written.error().display());
  }
}

}  // namespace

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
  const std::vector<ApiClip> listed = plan.sheet ? clips : std::vector<ApiClip>{};
  auto cut = extract_clips(recording, std::move(clips), plan, record);
  if (cut && plan.sheet && !plan.dry_run && !cut->interrupted) write_sheet(recording, listed, plan, *cut);
  return cut;
}

}  // namespace tarnwick
