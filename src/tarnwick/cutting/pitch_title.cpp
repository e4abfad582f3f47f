#include "tarnwick/cutting/pitch_title.h"

#include <fmt/format.h>

namespace tarnwick {

std::string pitch_title(const ApiClip& clip) {
  std::string title = fmt::format("Inning {} · {}", clip.inning, clip.batter_name);
  if (clip.pitch_number) title += fmt::format(" · Pitch {}", *clip.pitch_number);
  if (clip.pitch_result) title += fmt::format(" · {}", *clip.pitch_result);
  return title;
}

}  // namespace tarnwick
