// Reading the clip-data service's answer body: the part of the client that
// sees the service's text, reachable without a network for tests and fuzzing.
#pragma once

#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// The clips of a 2xx answer body in the service's order; an absent `clips`
/// key gives none, and any malformed clip makes the whole answer an error.
Result<std::vector<ApiClip>> read_clip_answer(std::string_view body);

}  // namespace tarnwick
