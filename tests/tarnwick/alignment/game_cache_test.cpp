// The cache of the generated games the offset search is tested on: a game
// asked for by several at once is made once, served as a fresh one would be,
// each copy is its asker's own, and a damaged entry is made again rather
// than served.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/env.h"
#include "support/game_maker.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::GameSpec;

const GameSpec kSpec{.seed = 5, .seconds = 20.0, .files = 2, .gap_min = 5.0, .gap_max = 8.0, .clip_seconds = 4.0,
                     .burst_seconds = 1.0};

/// What a test reads of a game: its files' bytes and the pitch list.
struct Contents {
  std::vector<std::string> bytes;
  std::string clips_json;
  std::size_t pitches = 0;
  bool operator==(const Contents&) const = default;
};

Contents contents(const Result<testing::Game>& game) {
  EXPECT_TRUE(game) << game.error().display();
  if (!game) return {};
  Contents read{{}, game->clips_json, game->pitches};
  for (const fs::path& file : game->files) read.bytes.push_back(testing::read_file(file));
  return read;
}

/// The cache's entries: one folder a game.
std::vector<fs::path> entries(const fs::path& cache) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(cache)) {
    if (entry.is_directory()) found.push_back(entry.path());
  }
  return found;
}

TEST(GameCache, MakesAGameOnceForAllWhoAskAtOnceAndEachCopyIsTheirOwn) {
  testing::TempDir dir;
  testing::ScopedEnv cache("TARNWICK_TEST_MEDIA_CACHE", path_text(dir / "cache"));
  std::vector<Result<testing::Game>> games(3, std::unexpected(Error::text("not asked")));
  {
    std::vector<std::jthread> askers;
    for (std::size_t i = 0; i < games.size(); ++i) {
      askers.emplace_back([&, i] { games[i] = testing::make_game(dir / fmt::format("asker{}", i), kSpec); });
    }
  }
  const Contents first = contents(games[0]);
  ASSERT_EQ(first.bytes.size(), 2u);
  EXPECT_GT(first.pitches, 0u);
  for (const auto& game : games) {
    EXPECT_EQ(contents(game), first);
    ASSERT_TRUE(game);
    for (const fs::path& file : game->files) EXPECT_EQ(file.parent_path(), game->files[0].parent_path());
  }
  EXPECT_NE(games[0]->files[0], games[1]->files[0]);
  EXPECT_EQ(entries(dir / "cache").size(), 1u);

  // Rewritten in place and deleted, as tests do to their games: the next asker
  // still gets the whole game.
  testing::write_file(games[0]->files[0], "rewritten");
  fs::remove(games[0]->files[1]);
  EXPECT_EQ(contents(testing::make_game(dir / "later", kSpec)), first);

  // Another spec is another game.
  GameSpec other = kSpec;
  other.clock_error = 3.0;
  const Contents shifted = contents(testing::make_game(dir / "shifted", other));
  EXPECT_NE(shifted.clips_json, first.clips_json);
  EXPECT_EQ(entries(dir / "cache").size(), 2u);
}

// Byte for byte and down to the transport stream's modification times, by
// which the search dates its files.
TEST(GameCache, ServesWhatAFreshGameWouldBe) {
  testing::TempDir dir;
  testing::ScopedEnv cache("TARNWICK_TEST_MEDIA_CACHE", path_text(dir / "cache"));
  GameSpec spec = kSpec;
  spec.container = "ts";
  const auto cached = testing::make_game(dir / "cached", spec);
  const auto fresh = testing::make_fresh_game(dir / "fresh", spec);
  EXPECT_EQ(contents(cached), contents(fresh));
  ASSERT_TRUE(cached && fresh);
  for (std::size_t k = 0; k < fresh->files.size(); ++k) {
    EXPECT_EQ(fs::last_write_time(cached->files[k]), fs::last_write_time(fresh->files[k])) << k;
  }
}

TEST(GameCache, ADamagedEntryIsMadeAgainRatherThanServed) {
  const struct {
    const char* name;
    void (*damage)(const fs::path& entry);
  } cases[] = {
      {"a file cut short", [](const fs::path& entry) { testing::write_file(entry / "part2.mp4", "cut"); }},
      {"a file missing", [](const fs::path& entry) { fs::remove(entry / "part1.mp4"); }},
      {"its list of files never written", [](const fs::path& entry) { fs::remove(entry / "game.txt"); }},
  };
  testing::TempDir dir;
  testing::ScopedEnv cache("TARNWICK_TEST_MEDIA_CACHE", path_text(dir / "cache"));
  const Contents whole = contents(testing::make_game(dir / "first", kSpec));
  ASSERT_EQ(entries(dir / "cache").size(), 1u);
  const fs::path entry = entries(dir / "cache")[0];
  for (const auto& c : cases) {
    c.damage(entry);
    EXPECT_EQ(contents(testing::make_game(dir / c.name, kSpec)), whole) << c.name;
    EXPECT_EQ(testing::read_file(entry / "part2.mp4"), whole.bytes[1]) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
