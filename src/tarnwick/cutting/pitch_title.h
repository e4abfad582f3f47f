// The one title a pitch is shown under outside its clip's file name: the game
// movie's chapters and the playlist's entries.
#pragma once

#include <string>

#include "tarnwick/service/clip.h"

namespace tarnwick {

/// "Inning {i} · {batter} · Pitch {n} · {result}"; the pitch and result parts
/// are left out when the list has none. The names are as the list gives
/// them: each writer makes them safe for its own format.
std::string pitch_title(const ApiClip& clip);

}  // namespace tarnwick
