// Which exports a run writes beyond its clips (see exports.h).
#pragma once

#include <filesystem>
#include <optional>

namespace tarnwick {

struct ExportPlan {
  /// Where to write the pitches as a Sportscode XML edit list.
  std::optional<std::filesystem::path> timeline;
  /// Where to write the whole recording as one movie with a chapter per pitch.
  std::optional<std::filesystem::path> game;
};

}  // namespace tarnwick
