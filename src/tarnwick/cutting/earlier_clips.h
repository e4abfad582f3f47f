// What an earlier run on the same output folder left of each pitch: a clip to
// keep, and anything half-written to clear away before cutting it again.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/service/clip.h"

namespace tarnwick {

struct EarlierClip {
  /// A whole clip of the pitch cut with the folder's settings, under the name
  /// some clip number gives it.
  std::optional<std::filesystem::path> whole;
  /// Without such a clip, a whole one cut before the settings last changed:
  /// cut again, the new cut takes its place once it is whole.
  std::optional<std::filesystem::path> outdated;
  /// Files of the pitch that are not to be kept: clips that are not whole,
  /// ".partial.mp4" files, and whole copies beyond the one kept.
  std::vector<std::filesystem::path> leftovers;
};

/// Reads each inning folder once, however many pitches ask about it.
class EarlierClips {
 public:
  /// A clip counts as cut with the folder's settings when it was written no
  /// earlier than they were (run_settings_time); without stored settings, none does.
  explicit EarlierClips(std::filesystem::path output);

  /// Names are compared whole, not by suffix: a name cut short to fit the file
  /// system depends on how many digits its clip number has.
  EarlierClip of(const ApiClip& clip);

 private:
  const std::vector<std::string>& names_in(const std::filesystem::path& folder);

  std::filesystem::path output_;
  std::optional<std::filesystem::file_time_type> settings_time_;
  std::map<std::filesystem::path, std::vector<std::string>> listed_;
};

/// The clip number a clip's file name begins with ("12_..." is 12).
std::optional<std::uint64_t> leading_clip_number(std::string_view name);

}  // namespace tarnwick
