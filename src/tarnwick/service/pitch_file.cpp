// Reading a pitch file from disk, and choosing between it and the service.
#include "tarnwick/service/pitch_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/service/charset.h"
#include "tarnwick/service/clip_answer.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// FNV-1a over the bytes: enough to tell an edited file from the one the
/// folder's clips were cut from, and the same on every platform.
std::uint64_t digest(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

Result<std::string> read_bytes(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    return std::unexpected(Error::text(fmt::format("Pitch file does not exist: {}", path_text(file))));
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return std::unexpected(Error::text(fmt::format("cannot read {}", path_text(file))));
  return bytes;
}

}  // namespace

Result<PitchList> read_pitch_file(const fs::path& file, const PitchFileOptions& options,
                                  const CameraClock& camera_clock) {
  const std::string extension = ascii_lower(path_text(file.extension()));
  if (extension != ".json" && extension != ".csv") {
    return std::unexpected(Error::text(
        fmt::format("A pitch file must end in .json (a pitch list) or .csv (a tracking export): {}", path_text(file))));
  }
  auto bytes = read_bytes(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  PitchList list;
  const std::string name = path_text(file.filename());
  if (extension == ".json") {
    auto clips = read_clip_answer(*bytes);
    if (!clips) return std::unexpected(std::move(clips.error()).with_context(path_text(file)));
    if (clips->empty()) return std::unexpected(Error::text(fmt::format("{}: the list holds no pitches", path_text(file))));
    list.clips = std::move(*clips);
    list.identity = fmt::format("{} ({:016x})", name, digest(*bytes));
    return list;
  }
  // Exports from Windows machines may be in its own code page rather than UTF-8.
  const std::string text = is_valid_utf8(*bytes) ? *bytes : decode_text(*bytes, "windows-1252");
  auto read = read_trackman_csv(text, {options, camera_clock});
  if (!read) return std::unexpected(Error::text(fmt::format("{}: {}", path_text(file), read.error().display())));
  list.clips = std::move(read->clips);
  list.skipped = std::move(read->skipped);
  list.clock_note = describe_pitch_clocks(read->clocks, camera_clock);
  // The window and the game change the clips, so a resumed run compares them too.
  const PitchWindow& window = options.window;
  list.identity = fmt::format("{} ({:016x}{}, {}s before, {}s after, {}s after in play)", name, digest(*bytes),
                              options.game_id ? ", game " + *options.game_id : "", format_seconds(window.before),
                              format_seconds(window.after), format_seconds(window.after_in_play));
  return list;
}

Result<PitchList> load_pitch_list(const PitchSource& source, const CameraClock& camera_clock) {
  if (source.file) return read_pitch_file(*source.file, source.options, camera_clock);
  auto clips = fetch_clips(ClipClient(source.game_pk));
  if (!clips) return std::unexpected(Error::clip_fetch(std::move(clips.error())));
  PitchList list;
  list.clips = std::move(*clips);
  return list;
}

}  // namespace tarnwick
