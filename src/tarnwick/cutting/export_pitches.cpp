#include "tarnwick/cutting/export_pitches.h"

#include <cstddef>

namespace tarnwick {

double movie_time(const Recording& recording, double timeline_seconds) {
  const std::vector<double>& starts = recording.file_starts;
  const std::vector<double>& durations = recording.info.file_durations;
  if (starts.empty() || starts.size() != durations.size()) return timeline_seconds;
  // The file the time falls in: the last that starts at or before it. A clip
  // never starts in a gap (placement skips it), so this is the clip's file.
  std::size_t file = 0;
  while (file + 1 < starts.size() && starts[file + 1] <= timeline_seconds) ++file;
  double movie_start = 0.0;
  for (std::size_t i = 0; i < file; ++i) movie_start += durations[i];
  // Laid end to end, each file starts where the sum puts it: the time stands as it is.
  if (starts[file] == movie_start) return timeline_seconds;
  return movie_start + (timeline_seconds - starts[file]);
}

std::vector<ExportPitch> export_pitches(const Recording& recording, std::span<const ApiClip> clips,
                                        const ExtractSummary& summary) {
  using Outcome = ClipRecord::Outcome;
  std::vector<ExportPitch> pitches;
  for (std::size_t i = 0; i < clips.size() && i < summary.clips.size(); ++i) {
    const ClipRecord& record = summary.clips[i];
    const bool on_the_files = record.outcome == Outcome::Saved || record.outcome == Outcome::Kept ||
                              record.outcome == Outcome::Planned || record.outcome == Outcome::Failed;
    if (!record.placed || !on_the_files) continue;
    ExportPitch pitch{clips[i], movie_time(recording, record.seek), 0.0, {}};
    pitch.end = pitch.start + record.duration;
    if (record.outcome != Outcome::Failed) pitch.clip = record.clip;
    pitches.push_back(std::move(pitch));
  }
  return pitches;
}

Result<std::vector<ExportPitch>> export_pitches(const Recording& recording, std::span<const ApiClip> clips,
                                                double calibration_offset) {
  auto placed = place_clips(recording, clips, calibration_offset);
  if (!placed) return std::unexpected(placed.error());
  std::vector<ExportPitch> pitches;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const ClipPlacement& clip = placed->clips[i];
    if (clip.outcome != ClipPlacement::Outcome::SingleFile && clip.outcome != ClipPlacement::Outcome::Spanning) {
      continue;
    }
    const double start = movie_time(recording, clip.position);
    pitches.push_back(ExportPitch{clips[i], start, start + clip.duration, {}});
  }
  return pitches;
}

}  // namespace tarnwick
