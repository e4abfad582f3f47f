// A record of one run that other tools can read: the recording, the offsets
// and what became of every pitch, as JSON or as CSV.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

struct SourceFile {
  std::filesystem::path path;
  double duration = 0.0;  ///< seconds
};

struct RunReport {
  std::uint32_t game_pk = 0;
  /// The pitch file's identity when the list came from one (the Game PK is then none).
  std::string pitch_list;
  std::string camera_clock;  ///< empty when the run has no notion of one
  std::vector<SourceFile> sources;
  std::optional<UtcInstant> recording_start;
  std::optional<VideoStream> video;  ///< present once the files were probed
  double calibration_offset = 0.0;  ///< the offset the cut used: the one found when it was searched for
  std::optional<OffsetSearchResult> offset_search;  ///< present when the offset was searched for
  std::optional<double> sync_offset;
  bool dry_run = false;
  enum class Outcome { Completed, Failed, Interrupted };
  Outcome outcome = Outcome::Completed;
  std::string error;              ///< what ended a failed run
  std::vector<ApiClip> pitches;   ///< the service's list, in its order
  std::vector<ClipRecord> clips;  ///< one per pitch once the cutting began, else empty
};

enum class ReportFormat { Json, Csv };

/// The format named by the file's extension (.json or .csv, any letter case).
std::optional<ReportFormat> report_format(const std::filesystem::path& file);

std::string report_json(const RunReport& report);
/// One header row, then one row per pitch; the run's own fields repeat on every row.
/// A list from a pitch file adds its column, and tracked pitches theirs, at the end.
std::string report_csv(const RunReport& report);

/// Writes the report in the file's format under a temporary name first, so the
/// file on disk is always whole.
Result<void> write_report(const std::filesystem::path& file, const RunReport& report);

/// What the report says of the recording a run opened: its files with their
/// durations, its start and its video.
void note_recording(RunReport& report, const Recording& recording);

/// What the report says of the cutting once it began: the sync offset and
/// what became of every pitch. A cut that ended before placing anything
/// leaves the report as it was.
void note_cut(RunReport& report, const ExtractSummary& summary);

/// "saved", "failed", "skipped", "planned", "kept", "not_reached".
std::string outcome_name(ClipRecord::Outcome outcome);

}  // namespace tarnwick
