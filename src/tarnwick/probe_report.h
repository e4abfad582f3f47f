// Reading ffprobe's JSON report: the two fields the probe needs, as text, and
// the duration as seconds. Kept apart from running ffprobe so the reader can be
// tested and fuzzed on any text.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick/error.h"

namespace tarnwick {

struct FfprobeReport {
  std::string duration;       ///< format.duration
  std::string creation_time;  ///< format.tags.creation_time
};

/// Only format.duration and format.tags.creation_time matter; the rest is ignored.
Result<FfprobeReport> read_ffprobe_report(std::string_view text);

/// The whole text must be a decimal number: no spaces, nothing after it.
Result<double> parse_seconds(const std::string& text);

}  // namespace tarnwick
