// A cache of generated games, shared by every test process of one checkout
// (and by its Linux and sanitizer suites), so that a game several tests play
// is encoded once. Each test gets its own copy of the files: tests rename,
// delete, rewrite and re-date them.
//
// An entry is a folder named for a hash of the game's key: every GameSpec
// field, the ffmpeg version line, and the generator's own source (so an edit
// to it never serves a game made before). One process makes an entry while
// the others that want it wait on its lock file; it is made in a folder
// beside it and renamed into place, with its list of files written last, so
// an entry is served only whole.
#pragma once

#include <filesystem>

#include "support/game_maker.h"
#include "tarnwick/error.h"

namespace tarnwick::testing {

/// The game for `spec`, copied into `folder` from its entry under `cache`,
/// the entry made first when it is missing or damaged.
Result<Game> cached_game(const std::filesystem::path& cache, const std::filesystem::path& folder,
                         const GameSpec& spec);

}  // namespace tarnwick::testing
