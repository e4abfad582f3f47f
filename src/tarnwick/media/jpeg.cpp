// PNG decoded and JPEG encoded by stb, in memory.
#include "tarnwick/media/jpeg.h"

#include <climits>
#include <memory>

#include <fmt/format.h>

// Both kept to this file (static): the programs and the tests link stb of their own.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tarnwick {

namespace {

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

Result<std::string> jpeg_of_png(std::span<const std::uint8_t> png, int quality) {
  if (png.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(Error::text("picture too large"));
  int width = 0, height = 0, channels = 0;
  // Three channels: JPEG has no transparency, and a grab has none to lose.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3),
      stbi_image_free);
  if (!pixels) return std::unexpected(Error::text(fmt::format("not a picture: {}", stbi_failure_reason())));
  std::string jpeg;
  if (stbi_write_jpg_to_func(append, &jpeg, width, height, 3, pixels.get(), quality) == 0) {
    return std::unexpected(Error::text("the picture could not be written as JPEG"));
  }
  return jpeg;
}

}  // namespace tarnwick
