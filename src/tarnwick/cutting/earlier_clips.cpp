#include "tarnwick/cutting/earlier_clips.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "tarnwick/cutting/naming.h"
#include "tarnwick/cutting/run_settings.h"
#include "tarnwick/media/mp4_check.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartialEnd = ".partial.mp4";

/// Whether `name` is what the naming gives this pitch for the number it starts with.
bool names_pitch(std::string_view name, const ApiClip& clip) {
  const auto number = leading_clip_number(name);
  return number && clip_file_name(*number, clip) == name;
}

}  // namespace

EarlierClips::EarlierClips(fs::path output) : output_(std::move(output)), settings_time_(run_settings_time(output_)) {}

std::optional<std::uint64_t> leading_clip_number(std::string_view name) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '_') {
    return std::nullopt;
  }
  return number;
}

const std::vector<std::string>& EarlierClips::names_in(const fs::path& folder) {
  auto found = listed_.find(folder);
  if (found != listed_.end()) return found->second;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) names.push_back(path_text(it->path().filename()));
  }
  // Lowest numbers first, so the copy kept is the same whatever order the folder lists.
  std::ranges::sort(names, [](const std::string& a, const std::string& b) {
    return std::pair(leading_clip_number(a).value_or(0), a) < std::pair(leading_clip_number(b).value_or(0), b);
  });
  return listed_.emplace(folder, std::move(names)).first->second;
}

EarlierClip EarlierClips::of(const ApiClip& clip) {
  EarlierClip earlier;
  const fs::path folder = clip_output_path(output_, clip, 0).parent_path();
  for (const std::string& name : names_in(folder)) {
    const fs::path path = folder / text_path(name);
    if (name.ends_with(kPartialEnd)) {
      const std::string clip_name = name.substr(0, name.size() - kPartialEnd.size()) + ".mp4";
      if (names_pitch(clip_name, clip)) earlier.leftovers.push_back(path);
    } else if (names_pitch(name, clip)) {
      if (earlier.whole || !is_whole_mp4(path)) {
        earlier.leftovers.push_back(path);
        continue;
      }
      // Both times come from the file system that holds the folder, to the nanosecond it keeps.
      std::error_code error;
      const fs::file_time_type written = fs::last_write_time(path, error);
      if (!error && settings_time_ && written >= *settings_time_) {
        earlier.whole = path;
      } else if (!earlier.outdated) {
        earlier.outdated = path;
      } else {
        earlier.leftovers.push_back(path);
      }
    }
  }
  // A copy cut with the folder's settings stands: the outdated one goes.
  if (earlier.whole && earlier.outdated) {
    earlier.leftovers.push_back(*earlier.outdated);
    earlier.outdated.reset();
  }
  return earlier;
}

}  // namespace tarnwick
