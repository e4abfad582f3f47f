#include "tarnwick/cutting/run.h"

#include <cstdio>
#include <utility>

#include "tarnwick/alignment/coverage.h"
#include "tarnwick/cutting/clip_sheet.h"
#include "tarnwick/cutting/exports.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run_settings.h"
#include "tarnwick/platform/console.h"

namespace tarnwick {
namespace {

/// The sheet is an aid to the clips: one that cannot be written is told, and
/// the run stands. The summary names it only once it is written: the folder
/// may hold an earlier run's.
void write_sheet(const Recording& recording, const std::vector<ApiClip>& clips, const CutPlan& plan,
                 ExtractSummary& summary) {
  if (auto written = write_clip_sheet(recording, clips, plan, summary); !written) {
    print_console(stderr, "Clip sheet not written: {}\n", written.error().display());
    return;
  }
  summary.sheet = plan.output / kClipSheetFile;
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
  RunSettings settings = run_settings_of(recording, plan.game_pk, plan.calibration_offset);
  settings.pitch_list = plan.pitch_list;
  if (plan.resume) {
    if (auto checked = check_resumable(plan.output, settings); !checked) return std::unexpected(checked.error());
  }
  // A list that misses the recording would end in skips alone and look like
  // a success. It is refused before the settings are stored: stored, they
  // would date every clip already in the folder as cut with other settings.
  // Without pitches or a timeline the cutting says what is wrong itself.
  std::optional<Coverage> coverage;
  if (!clips.empty() && !recording.timeline_error) {
    coverage = pitch_coverage(recording, clips, plan.calibration_offset);
    if (auto refused = no_pitch_inside(*coverage, plan.what_to_check)) return std::unexpected(std::move(*refused));
  }
  if (!plan.dry_run) {
    // Checked above, and the folder is held: nothing can have changed them since.
    if (auto stored = settle_run_settings(plan.output, settings, /*resume=*/false, /*store=*/true); !stored) {
      return std::unexpected(stored.error());
    }
  }
  if (auto warning = coverage ? few_pitches_inside(*coverage) : std::nullopt) {
    print_console(stderr, "{}\n", *warning);
  }
  auto done = extract_clips(recording, clips, plan, record);
  if (done) {
    // The sheet shows the clips, whole by now: an export that fails or is
    // stopped after them takes nothing from it.
    if (plan.sheet && !plan.dry_run && !done->interrupted) write_sheet(recording, clips, plan, *done);
    if (auto finished = finish_run(recording, clips, plan, *done); !finished) return std::unexpected(finished.error());
    if (record != nullptr) record->interrupted = done->interrupted;
  }
  return done;
}

}  // namespace tarnwick
