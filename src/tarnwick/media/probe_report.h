// Reading ffprobe's JSON report: the two fields the probe needs, as text, and
// the duration as seconds. Kept apart from running ffprobe so the reader can be
// tested and fuzzed on any text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/error.h"

namespace tarnwick {

struct FfprobeReport {
  std::string duration;       ///< format.duration
  std::string creation_time;  ///< format.tags.creation_time
  /// codec_name of the first stream whose codec_type is audio; empty without one.
  std::string audio_codec;
  /// format.tags["com.apple.quicktime.creationdate"], as phones write it.
  std::optional<std::string> creation_date;
};

/// format.duration and format.tags.creation_time must be there as text. The
/// audio codec and the creation date are taken when they are there as text;
/// anything else about them is as good as their absence, since a cut can go
/// on without either. The rest is ignored.
Result<FfprobeReport> read_ffprobe_report(std::string_view text);

/// The whole text must be a decimal number: no spaces, nothing after it.
Result<double> parse_seconds(const std::string& text);

}  // namespace tarnwick
