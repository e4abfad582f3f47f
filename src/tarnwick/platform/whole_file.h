// Files other programs read while we may be writing them: written under a
// temporary name beside the file, then renamed over it in one step.
#pragma once

#include <filesystem>
#include <string_view>

#include "tarnwick/error.h"

namespace tarnwick {

/// Writes `text` to "{file}.partial", then renames it to `file`; on failure
/// nothing is left under either name and the file keeps its old text.
Result<void> write_whole_file(const std::filesystem::path& file, std::string_view text);

}  // namespace tarnwick
