// The cutting engine: one ffmpeg stream copy per pitch into inning folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "tarnwick/args.h"
#include "tarnwick/clip.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"
#include "tarnwick/process.h"

namespace tarnwick {

/// Creates the folder with every missing parent; an existing folder is fine.
Result<void> create_output_folder(const std::filesystem::path& folder);

/// Called once per settled clip with (i + 1) / N.
using ProgressObserver = std::function<void(float)>;

struct ExtractSummary {
  std::uint64_t saved = 0;   ///< clips now on disk under their final names
  bool interrupted = false;  ///< a stop was requested before every clip was handled
};

/// Cuts every clip, printing progress to standard output and skips and failures
/// to standard error. Per-clip problems never stop the run; an output folder
/// that cannot be created, ffmpeg that cannot be started or a concat list that
/// cannot be written do. A requested `stop` ends the running cut, removes what
/// it wrote and returns at once, without "All done!".
Result<ExtractSummary> extract_clips(const Args& args, const std::vector<std::filesystem::path>& input_files,
                                     const std::vector<double>& file_durations, UtcInstant recording_start,
                                     double total_duration, std::vector<ApiClip> clips,
                                     const ProgressObserver& on_progress = {}, const StopSignal* stop = nullptr);

}  // namespace tarnwick
