// The cutting engine: one ffmpeg stream copy per pitch into inning folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/args.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// Called once per settled clip with (i + 1) / N.
using ProgressObserver = std::function<void(float)>;

inline constexpr unsigned kMaxJobs = 64;

struct ExtractOptions {
  ProgressObserver on_progress;
  /// Requested by an interrupt: the running cuts end, their files are removed.
  const StopSignal* stop = nullptr;
  /// How many cuts may run at once, 1 to kMaxJobs. The console lines, the
  /// files and the progress calls are the same whatever the number.
  unsigned jobs = 1;
  /// Prints what the run would do, every cut assumed to succeed, and touches nothing.
  bool dry_run = false;
  /// The audio codec of each input file, as probed (VideoInfo::audio_codecs).
  /// Cuts from a file whose audio mp4 cannot hold copy the video and encode
  /// the audio to AAC, and the run says so once. Empty: every cut is a copy.
  std::vector<std::string> audio_codecs;
  /// Where each input file's time stamps begin, as probed
  /// (VideoInfo::file_start_times). Empty: at 0 in every file.
  std::vector<double> start_times;
  /// The video's frames a second (VideoStream::frame_rate): where a joined
  /// clip's first frame lies. None: not known.
  std::optional<double> frame_rate;
  /// The ids of each input file's video and audio streams, as probed
  /// (VideoInfo::file_stream_ids). Empty: joined clips take every stream.
  std::vector<std::vector<std::string>> stream_ids;
  /// Where each input file begins on the timeline, from file_starts_on_timeline.
  /// Empty lays the files end to end.
  std::vector<double> file_starts;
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
};

struct ExtractSummary {
  std::uint64_t saved = 0;   ///< clips now on disk under their final names (planned ones in a dry run)
  std::uint64_t kept = 0;    ///< of those, clips an earlier run cut
  std::uint64_t skipped = 0;
  bool interrupted = false;  ///< a stop was requested before every clip was handled
  double sync_offset = 0.0;
  std::vector<ClipRecord> clips;  ///< one per clip, in list order, also after a fatal error
};

/// Cuts every clip, printing progress to standard output and skips and failures
/// to standard error. Per-clip problems never stop the run; an output folder
/// that cannot be created, ffmpeg that cannot be started or a concat list that
/// cannot be written do. A requested stop ends the running cuts, removes what
/// they wrote and returns at once, without "All done!". When `record` is given
/// it holds what happened to each clip, whatever the outcome of the run.
Result<ExtractSummary> extract_clips(const Args& args, const std::vector<std::filesystem::path>& input_files,
                                     const std::vector<double>& file_durations, UtcInstant recording_start,
                                     double total_duration, std::vector<ApiClip> clips,
                                     const ExtractOptions& options = {}, ExtractSummary* record = nullptr);

}  // namespace tarnwick
