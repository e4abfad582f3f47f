// The cutting engine: one ffmpeg stream copy per pitch into inning folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/alignment/coverage.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/export_plan.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// Called once per settled clip with (i + 1) / N.
using ProgressObserver = std::function<void(float)>;

inline constexpr unsigned kMaxJobs = 64;

/// How a recording's clips are cut: everything a run decides beyond the
/// recording and its pitches, filled by either program.
struct CutPlan {
  /// The folder that receives the inning folders.
  std::filesystem::path output;
  /// The game the pitches are of, kept with the folder's settings for a resumed run.
  std::uint32_t game_pk = 0;
  /// What identifies a list read from a pitch file (PitchList::identity), in
  /// place of the Game PK; empty for the service's list.
  std::string pitch_list;
  /// What the user is told to check when no pitch falls inside the recording,
  /// in the words of the program that runs: its flags, or its fields.
  std::string what_to_check{kCommandLineChecks};
  /// Seconds added to the sync offset, may be negative: as given, or as found.
  double calibration_offset = 0.0;
  /// Keep the clips an earlier run with the same settings cut into `output`.
  bool resume = false;
  /// Prints what the run would do, every cut assumed to succeed, and touches nothing.
  bool dry_run = false;
  /// How many cuts may run at once, 1 to kMaxJobs. The console lines, the
  /// files and the progress calls are the same whatever the number.
  unsigned jobs = 1;
  /// Requested by an interrupt or the window's "Stop": the running cuts end,
  /// their files are removed, the clips already saved stay.
  const StopSignal* stop = nullptr;
  ProgressObserver on_progress;
  /// Written once the clips are cut or planned (exports.h).
  ExportPlan exports;
  /// At the end of a run that cuts, the clip sheet: OUTPUT/index.html with a
  /// picture of each clip in OUTPUT/thumbs/, made in the cuts' pool.
  bool sheet = false;
  /// How clearly the offset stood out, when it was searched for and found: shown on the sheet.
  std::optional<double> offset_strength;
};

/// What became of one pitch.
struct ClipRecord {
  enum class Outcome { NotReached, Saved, Failed, Skipped, Planned, Kept };
  Outcome outcome = Outcome::NotReached;
  std::string reason;                         ///< why it failed or was skipped, as the console said it
  std::filesystem::path clip;                 ///< saved or planned clip, relative to the output folder
  bool placed = false;                        ///< seek and duration are known
  double seek = 0.0;                          ///< seconds on the recording's timeline
  double duration = 0.0;                      ///< seconds
  std::vector<std::filesystem::path> sources;  ///< the file or files it is cut from
  std::filesystem::path thumbnail;            ///< its picture for the sheet, relative to the output folder, when made
};

struct ExtractSummary {
  std::uint64_t saved = 0;   ///< clips now on disk under their final names (planned ones in a dry run)
  std::uint64_t kept = 0;    ///< of those, clips an earlier run cut
  std::uint64_t skipped = 0;
  bool interrupted = false;  ///< a stop was requested before every clip was handled
  double sync_offset = 0.0;
  std::vector<ClipRecord> clips;  ///< one per clip, in list order, also after a fatal error
  /// The clip sheet the run wrote (cut_recording), none when it wrote none.
  std::optional<std::filesystem::path> sheet;
};

/// Cuts every clip of `recording`, printing progress to standard output and
/// skips and failures to standard error; everything the probe learned of the
/// files (durations, starts, audio codecs, stream ids, frame rate, the
/// timeline) comes from the recording. Per-clip problems never stop the run;
/// an inning folder that cannot be created, ffmpeg that cannot be started or
/// a concat list that cannot be written do. A requested stop ends the running
/// cuts, removes what they wrote and returns at once, without "All done!".
/// When `record` is given it holds what happened to each clip, whatever the
/// outcome of the run. The output folder's lock and stored settings are the
/// caller's (cut_recording takes both).
Result<ExtractSummary> extract_clips(const Recording& recording, std::vector<ApiClip> clips, const CutPlan& plan,
                                     ExtractSummary* record = nullptr);

}  // namespace tarnwick
