#include "tarnwick/cutting/exports.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "tarnwick/alignment/coverage.h"
#include "tarnwick/cutting/game_movie.h"
#include "tarnwick/cutting/playlist.h"
#include "tarnwick/cutting/sportscode_xml.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {

Result<bool> write_exports(const Recording& recording, std::span<const ExportPitch> pitches, const ExportPlan& plan,
                           const StopSignal* stop, bool dry_run) {
  if (plan.timeline) {
    if (auto written = write_sportscode_xml(*plan.timeline, pitches); !written) {
      return std::unexpected(written.error());
    }
    print_console(stdout, "Timeline: {} pitches written to {}\n", pitches.size(), path_text(*plan.timeline));
    // Its times are the joined files', a movie the user has to make first.
    if (!plan.game && recording.files.size() > 1) {
      print_console(stdout, "Timeline: its times are those of the {} files joined end to end, the movie "
                            "--export-game writes\n", recording.files.size());
    }
    std::fflush(stdout);
  }
  if (plan.game && dry_run) {
    print_console(stdout, "Dry run: the game movie would be written to {}\n", path_text(*plan.game));
    std::fflush(stdout);
  } else if (plan.game) {
    print_console(stdout, "Writing the game movie {} ({} files, {} chapters)\n", path_text(*plan.game),
                  recording.files.size(), pitches.size());
    std::fflush(stdout);
    auto written = write_game_movie(recording, pitches, *plan.game, stop);
    if (!written) return std::unexpected(written.error());
    if (*written == MovieOutcome::Interrupted) return true;
    print_console(stdout, "Saved {}\n", path_text(*plan.game));
    std::fflush(stdout);
  }
  return false;
}

Result<bool> export_recording(const Recording& recording, std::span<const ApiClip> clips, double calibration_offset,
                              const ExportPlan& plan, const StopSignal* stop, std::string_view what_to_check) {
  if (auto refused = no_pitch_inside(pitch_coverage(recording, clips, calibration_offset), what_to_check)) {
    return std::unexpected(std::move(*refused));
  }
  auto pitches = export_pitches(recording, clips, calibration_offset);
  if (!pitches) return std::unexpected(pitches.error());
  return write_exports(recording, *pitches, plan, stop);
}

Result<void> finish_run(const Recording& recording, std::span<const ApiClip> clips, const CutPlan& plan,
                        ExtractSummary& summary) {
  if (summary.interrupted) return {};
  if (!plan.dry_run) {
    if (auto written = write_playlist(plan.output, clips, summary); !written) return std::unexpected(written.error());
  }
  const std::vector<ExportPitch> pitches = export_pitches(recording, clips, summary);
  auto stopped = write_exports(recording, pitches, plan.exports, plan.stop, plan.dry_run);
  if (!stopped) return std::unexpected(stopped.error());
  if (*stopped) summary.interrupted = true;
  return {};
}

}  // namespace tarnwick
