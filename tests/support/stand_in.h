// Stand-in tools that work on every platform: copies of test_child that run
// fixed steps whatever arguments they are given (Windows has no shell for
// stand-in scripts).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing {

/// Makes `tool` (a path without extension: dir / "ffprobe") a stand-in that
/// runs `steps` (see tests/tools/test_child.cpp); ".exe" is added on Windows.
void write_stand_in(const std::filesystem::path& tool, const std::vector<std::string>& steps);

}  // namespace tarnwick::testing
