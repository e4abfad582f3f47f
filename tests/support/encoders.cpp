/*
 * Maps an encoder's name to the ffmpeg options that select its codec and preset, for the caller to
 * insert into a longer command line.
 */
#include "support/encoders.h"

namespace tarnwick::testing {

Result<std::vector<std::string>> encoder_words(const std::string& encoder) {
  if (encoder == "x264") return std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast"};
  if (encoder == "x264-b") return std::vector<std::string>{"-c:v", "libx264", "-preset", "veryfast", "-bf", "3"};
  if (encoder == "x264-b-flat") {
    return std::vector<std::string>{"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-b-pyramid", "none"};
  }
  // Both names share one branch because only the preset differs.
  if (encoder == "x265" || encoder == "x265-superfast") {
    // x265 prints its settings on its own unless told otherwise.
    return std::vector<std::string>{"-c:v", "libx265", "-preset", encoder == "x265" ? "ultrafast" : "superfast",
                                    "-x265-params", "log-level=error"};
  }
  // Names are matched exactly, so an empty name also ends here.
  return std::unexpected(Error::text("unknown encoder " + encoder));
}

}  // namespace tarnwick::testing
