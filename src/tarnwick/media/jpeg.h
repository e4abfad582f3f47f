// A grabbed PNG frame written again as JPEG, in memory: the clip sheet's
// pictures are a tenth of the size, and the bundled ffmpeg needs no JPEG
// encoder for them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tarnwick/error.h"

namespace tarnwick {

/// The JPEG bytes of the picture `png` holds, at `quality` (1 to 100). An
/// error for bytes that are no PNG.
Result<std::string> jpeg_of_png(std::span<const std::uint8_t> png, int quality = 85);

}  // namespace tarnwick
