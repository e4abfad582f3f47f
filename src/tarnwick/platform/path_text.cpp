#include "tarnwick/platform/path_text.h"

#include <algorithm>

namespace tarnwick {

// char8_t text is UTF-8 to the standard library on every platform; on Linux it
// passes bytes through unchanged, well-formed or not.
std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string slashed_path_text(const std::filesystem::path& path) {
  std::string text = path_text(path);
  std::ranges::replace(text, '\\', '/');
  return text;
}

std::filesystem::path text_path(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));  // ASCII
  return ::_wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace tarnwick
