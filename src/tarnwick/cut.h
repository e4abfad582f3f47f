// One clip's ffmpeg run: the arguments, the concat list that joins files, and
// the temporary file that only becomes the clip once it is whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/process.h"

namespace tarnwick {

struct CutRequest {
  std::vector<std::filesystem::path> sources;  ///< one file, or the files a spanning clip joins
  double offset = 0.0;                         ///< seconds into the first source
  double duration = 0.0;                       ///< seconds
  std::filesystem::path list_path;             ///< the concat list, used when joining files
  std::filesystem::path output_path;           ///< the clip's final name
};

struct CutOutcome {
  enum class Kind { Saved, Failed, Interrupted };
  Kind kind = Kind::Failed;
  std::string reason;  ///< why a cut failed: "ffmpeg exited with Some(1)"
};

/// Where ffmpeg writes a clip before it is known to be whole: the final name
/// with ".partial.mp4" for ".mp4", so ffmpeg still picks the mp4 muxer.
std::filesystem::path partial_path(const std::filesystem::path& output_path);

/// The ffmpeg arguments of a cut. A spanning cut seeks inside its concat list
/// (an inpoint on the first file), so the clip holds only its own stretch.
std::vector<std::string> cut_arguments(const CutRequest& request, const std::filesystem::path& written);

/// The concat list's text: one "file '...'" line per source with its full path,
/// the first followed by its inpoint.
std::string concat_list_text(const CutRequest& request);

/// Runs ffmpeg for one clip. The clip appears under its final name only when
/// ffmpeg succeeded and the file is whole; otherwise nothing of it is left.
/// The error is fatal to the run: ffmpeg could not be started, or the concat
/// list could not be written.
Result<CutOutcome> cut_clip(const CutRequest& request, const StopSignal* stop);

}  // namespace tarnwick
