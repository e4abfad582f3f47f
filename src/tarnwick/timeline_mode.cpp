/*
 * Maps the two timeline modes to the words users type and back; text that matches neither exactly,
 * case included, gives no value.
 */
#include "tarnwick/timeline_mode.h"

namespace tarnwick {

std::string_view timeline_mode_name(TimelineMode mode) {
  return mode == TimelineMode::CreationTimes ? "creation-times" : "end-to-end";
}

std::optional<TimelineMode> parse_timeline_mode(std::string_view text) {
  if (text == "end-to-end") return TimelineMode::EndToEnd;
  if (text == "creation-times") return TimelineMode::CreationTimes;
  return std::nullopt;
}

}  // namespace tarnwick
