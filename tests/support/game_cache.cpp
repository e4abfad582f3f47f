#include "support/game_cache.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

#ifndef TARNWICK_GAME_SOURCE_HASH
#error "tests/CMakeLists.txt defines TARNWICK_GAME_SOURCE_HASH, the hash of the game generator's source"
#endif

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

/// Written last into an entry: the pitch count, then each file's name and size.
constexpr const char* kListName = "game.txt";
constexpr const char* kClipsName = "clips.json";

struct Entry {
  std::vector<std::string> files;
  std::string clips_json;
  std::size_t pitches = 0;
};

std::string spec_text(const GameSpec& spec) {
  // Binding every field by name: a field added to GameSpec stops this from
  // compiling until the key holds it too.
  const auto& [seed, seconds, files, size, rate, keyframe_interval, gap_min, gap_max, clip_seconds, burst_seconds,
               pitch_motion, background, grain, distractors, pitches_before, pitches_after, clock_error, kind,
               encoder, container] = spec;
  // {} writes a double as the shortest text that reads back as the same value.
  return fmt::format(
      "seed={} seconds={} files={} size={} rate={} keyframe_interval={} gap_min={} gap_max={} clip_seconds={} "
      "burst_seconds={} pitch_motion={} background={} grain={} distractors={} pitches_before={} pitches_after={} "
      "clock_error={} kind={} encoder={} container={}",
      seed, seconds, files, size, rate, keyframe_interval, gap_min, gap_max, clip_seconds, burst_seconds, pitch_motion,
      background, grain, distractors, pitches_before, pitches_after, clock_error, static_cast<int>(kind), encoder,
      container);
}

Result<std::string> ffmpeg_version_line() {
  auto done = run_captured("ffmpeg", {"-version"});
  if (!done) return std::unexpected(done.error());
  if (!done->status.success()) return std::unexpected(Error::text("ffmpeg -version failed: " + done->err));
  return done->out.substr(0, done->out.find('\n'));
}

/// 64-bit FNV-1a: the entry's name needs no more than to tell keys apart.
std::string key_hash(const std::string& key) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ULL;
  return fmt::format("{:016x}", hash);
}

/// The entry when it is whole: its list there and every file the size the list says.
std::optional<Entry> read_entry(const fs::path& folder) {
  std::ifstream list(folder / kListName, std::ios::binary);
  Entry entry;
  if (!(list >> entry.pitches)) return std::nullopt;
  std::string name;
  std::uintmax_t size = 0;
  while (list >> name >> size) {
    std::error_code error;
    if (fs::file_size(folder / name, error) != size || error) return std::nullopt;
    entry.files.push_back(name);
  }
  if (!list.eof() || entry.files.empty()) return std::nullopt;
  std::ifstream clips(folder / kClipsName, std::ios::binary);
  if (!clips) return std::nullopt;
  std::ostringstream text;
  text << clips.rdbuf();
  entry.clips_json = text.str();
  return entry;
}

/// The entry's lock, waiting for whoever holds it (a process making the game).
Result<FileLock> wait_for_lock(const fs::path& file) {
  for (;;) {
    auto lock = take_file_lock(file);
    if (lock) return lock;
    // Held by another is a text error; failing to open or lock the file at all is an OS one.
    if (lock.error().kind() != ErrorKind::Text) return std::unexpected(lock.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Result<void> write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) return std::unexpected(Error::text("cannot write " + path_text(file)));
  return {};
}

/// Makes the game into a folder beside the entry and renames it into place.
/// The caller holds the entry's lock, so nobody else writes either folder.
Result<Entry> fill_entry(const fs::path& folder, const std::string& key, const GameSpec& spec) {
  fs::path staging = folder;
  staging += ".new";
  std::error_code error;
  fs::remove_all(staging, error);
  auto made = make_fresh_game(staging, spec);
  if (!made) return std::unexpected(made.error());
  Entry entry{{}, made->clips_json, made->pitches};
  std::string list = fmt::format("{}\n", made->pitches);
  for (const fs::path& file : made->files) {
    entry.files.push_back(path_text(file.filename()));
    list += fmt::format("{} {}\n", entry.files.back(), fs::file_size(file, error));
    if (error) return std::unexpected(Error::os("cannot read the size of " + path_text(file), error));
  }
  for (const auto& [name, text] : {std::pair{"key.txt", key}, std::pair{kClipsName, made->clips_json},
                                   std::pair{kListName, list}}) {
    auto written = write_text(staging / name, text);
    if (!written) return std::unexpected(written.error());
  }
  // A damaged entry of the same key goes first; rename does not replace a folder that holds files.
  fs::remove_all(folder, error);
  fs::rename(staging, folder, error);
  if (error) return std::unexpected(Error::os("cannot move the new game to " + path_text(folder), error));
  return entry;
}

}  // namespace

Result<Game> cached_game(const fs::path& cache, const fs::path& folder, const GameSpec& spec) {
  auto version = ffmpeg_version_line();
  if (!version) return std::unexpected(version.error());
  const std::string key = fmt::format("{}\n{}\ngenerator {}\n", spec_text(spec), *version, TARNWICK_GAME_SOURCE_HASH);
  const std::string name = key_hash(key);
  const fs::path entry_folder = cache / name;

  std::optional<Entry> entry = read_entry(entry_folder);
  if (!entry) {
    std::error_code error;
    fs::create_directories(cache, error);
    if (error) return std::unexpected(Error::os("cannot create " + path_text(cache), error));
    auto lock = wait_for_lock(cache / (name + ".lock"));
    if (!lock) return std::unexpected(lock.error());
    // Another process may have made it while this one waited.
    entry = read_entry(entry_folder);
    if (!entry) {
      auto filled = fill_entry(entry_folder, key, spec);
      if (!filled) return std::unexpected(filled.error());
      entry = std::move(*filled);
    }
  }

  // New files of the test's own, written as a fresh game's are.
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(Error::os("cannot create " + path_text(folder), error));
  Game game{{}, entry->clips_json, entry->pitches};
  for (const std::string& file : entry->files) {
    game.files.push_back(folder / file);
    fs::copy_file(entry_folder / file, game.files.back(), fs::copy_options::overwrite_existing, error);
    if (error) return std::unexpected(Error::os("cannot copy the cached " + file + " to " + path_text(folder), error));
  }
  auto dated = date_game_files(game, spec);
  if (!dated) return std::unexpected(dated.error());
  return game;
}

}  // namespace tarnwick::testing
