// Font loading for the window. The font files are read here rather than by
// ImGui, whose own file reading takes a narrow path in the ANSI code page on
// Windows and would miss a program folder named outside it.
#include "gui/fonts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <imgui.h>

#include "gui/ui_scale.h"
#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::gui {
namespace {

constexpr const char* kTextFontFile = "DejaVuSans.ttf";
constexpr const char* kMonoFontFile = "DejaVuSansMono.ttf";

// Latin with its extensions (accented batter names, folder names), general
// punctuation and arrows. ImGui keeps a pointer to this table, so it must
// outlive the atlas.
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1 Supplement, Latin Extended-A and -B
    0x1E00, 0x1EFF,  // Latin Extended Additional
    0x2010, 0x205E,  // General Punctuation
    0x2190, 0x21FF,  // Arrows
    0,
};

/// Where the DejaVu fonts are: Debian's fonts-dejavu-core on Linux, the
/// "fonts" folder beside the program in the Windows distribution folder.
std::filesystem::path font_folder() {
#ifdef _WIN32
  auto program = current_executable();
  return program ? program->parent_path() / "fonts" : std::filesystem::path("fonts");
#else
  return "/usr/share/fonts/truetype/dejavu";
#endif
}

/// The whole file; nothing when it cannot be read or is empty.
std::optional<std::vector<char>> read_font_file(const std::filesystem::path& path) {
  std::FILE* file = open_file(path, "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::vector<char> bytes;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || bytes.empty()) {
    return std::nullopt;
  }
  return bytes;
}

ImFont* load_or_builtin(ImGuiIO& io, const std::filesystem::path& path) {
  const float size = points(kFontSizePoints);
  if (auto bytes = read_font_file(path)) {
    // The atlas takes the buffer over and frees it with ImGui's allocator.
    void* data = ImGui::MemAlloc(bytes->size());
    std::memcpy(data, bytes->data(), bytes->size());
    if (ImFont* font = io.Fonts->AddFontFromMemoryTTF(data, static_cast<int>(bytes->size()), size,
                                                      nullptr, kGlyphRanges)) {
      return font;
    }
  }
  print_console(stderr, "Font {} cannot be read: using the built-in font\n", path_text(path));
  // The built-in font is a 13-pixel bitmap face: scale it by the same factor
  // as everything else rather than to the TrueType size.
  ImFontConfig config;
  config.SizePixels = 13.0f * kUiScale;
  return io.Fonts->AddFontDefault(&config);
}

}  // namespace

Fonts load_fonts(ImGuiIO& io) {
  const std::filesystem::path folder = font_folder();
  Fonts fonts;
  fonts.text = load_or_builtin(io, folder / kTextFontFile);
  fonts.mono = load_or_builtin(io, folder / kMonoFontFile);
  io.FontDefault = fonts.text;
  return fonts;
}

}  // namespace tarnwick::gui
