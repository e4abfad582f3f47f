// PNG bytes are decoded with stb_image and uploaded as RGBA textures.
#include "gui/textures.h"

// GLFW includes the platform's GL header the way it needs to be included
// (windows.h first on Windows), and with GLFW_INCLUDE_GLEXT the extension
// header too: Windows' own GL header stops at OpenGL 1.1, before
// GL_CLAMP_TO_EDGE.
#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>
#include <stb/stb_image.h>

namespace tarnwick::gui {
namespace {

std::optional<Picture> upload_png(const std::vector<std::uint8_t>& png) {
  if (png.empty()) {
    return std::nullopt;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                          &height, &channels, 4);
  if (pixels == nullptr) {
    return std::nullopt;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows of a 4-byte-per-pixel image are always 4-byte aligned, but the
  // unpack state is shared with the renderer: set it rather than assume it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  stbi_image_free(pixels);
  return Picture{texture, width, height};
}

void release(const std::optional<Picture>& picture) {
  if (picture) {
    const GLuint texture = picture->texture;
    glDeleteTextures(1, &texture);
  }
}

}  // namespace

TextureStore::~TextureStore() {
  for (const auto& [uri, entry] : entries_) {
    release(entry.picture);
  }
}

std::optional<Picture> TextureStore::picture(const FrameKey& key, const FrameBytes& png) {
  if (!png) {
    return std::nullopt;
  }
  const std::string uri = frame_uri(key);
  auto found = entries_.find(uri);
  if (found != entries_.end() && found->second.source.lock() == png) {
    return found->second.picture;
  }
  if (found != entries_.end()) {
    release(found->second.picture);
    entries_.erase(found);
  }
  Entry entry{key, png, upload_png(*png)};
  const std::optional<Picture> picture = entry.picture;
  entries_.emplace(uri, std::move(entry));
  return picture;
}

void TextureStore::release_unless(const std::function<bool(const FrameKey&)>& keep) {
  std::erase_if(entries_, [&](const auto& item) {
    if (keep(item.second.key)) {
      return false;
    }
    release(item.second.picture);
    return true;
  });
}

}  // namespace tarnwick::gui
