// How the source files are laid on the recording's timeline: one after the
// other, or each at the start its creation time gives.
#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

enum class TimelineMode {
  EndToEnd,       ///< each file begins where the one before it ends (chapters of one recording)
  CreationTimes,  ///< each file begins at its own creation time (a camera stopped and started again)
};

/// "end-to-end" or "creation-times", as users write them.
std::string_view timeline_mode_name(TimelineMode mode);
std::optional<TimelineMode> parse_timeline_mode(std::string_view text);

}  // namespace tarnwick
