// The encoders the test recordings are made with, named as cameras encode:
// shared by the generated games and the tests that encode footage of their own.
#pragma once

#include <string>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick::testing {

/// The ffmpeg words that encode as `encoder` names: "x264" (ultrafast, no
/// B-frames), "x264-b" (veryfast, 3 B-frames, b-pyramid), "x264-b-flat" (the
/// same without b-pyramid), "x265" (ultrafast) or "x265-superfast"; an error
/// for a name it does not know.
Result<std::vector<std::string>> encoder_words(const std::string& encoder);

}  // namespace tarnwick::testing
