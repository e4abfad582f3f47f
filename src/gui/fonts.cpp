// Font loading for the window.
#include "gui/fonts.h"

#include <filesystem>

#include <imgui.h>

#include "gui/ui_scale.h"

namespace tarnwick::gui {
namespace {

constexpr const char* kTextFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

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

ImFont* load_or_builtin(ImGuiIO& io, const char* path) {
  const float size = points(kFontSizePoints);
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    if (ImFont* font = io.Fonts->AddFontFromFileTTF(path, size, nullptr, kGlyphRanges)) {
      return font;
    }
  }
  // The built-in font is a 13-pixel bitmap face: scale it by the same factor
  // as everything else rather than to the TrueType size.
  ImFontConfig config;
  config.SizePixels = 13.0f * kUiScale;
  return io.Fonts->AddFontDefault(&config);
}

}  // namespace

Fonts load_fonts(ImGuiIO& io) {
  Fonts fonts;
  fonts.text = load_or_builtin(io, kTextFontPath);
  fonts.mono = load_or_builtin(io, kMonoFontPath);
  io.FontDefault = fonts.text;
  return fonts;
}

}  // namespace tarnwick::gui
