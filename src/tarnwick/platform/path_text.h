// Paths as UTF-8 text and back, the one crossing between the two. Inside the
// program all text is UTF-8; Windows keeps paths in UTF-16, and its C library
// would read a narrow path in the ANSI code page, so paths are never built from
// or turned into std::string any other way.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

/// The path as UTF-8 (on Linux, its bytes as they are), for messages and tool arguments.
std::string path_text(const std::filesystem::path& path);

/// path_text with '/' between the parts on every platform, as a relative path
/// is written in a URL, a playlist or a line shown to the user.
std::string slashed_path_text(const std::filesystem::path& path);

/// The path that UTF-8 `text` names.
std::filesystem::path text_path(std::string_view text);

/// std::fopen for any path, whatever characters its name holds.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace tarnwick
