// Preview PNGs decoded to their pixels, so grabs are compared by what they show
// (a test program that includes this links stb).
#pragma once

#include <stb/stb_image.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tarnwick/media/grab_source.h"

namespace tarnwick::testing {

struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> pixels;

  friend bool operator==(const Picture&, const Picture&) = default;
};

/// The decoded pixels; an empty picture for no bytes, as a grab past the last frame gives.
inline Picture decode(const FrameBytes& png) {
  Picture picture;
  if (!png || png->empty()) return picture;
  unsigned char* pixels = stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &picture.width,
                                                &picture.height, &picture.channels, 0);
  EXPECT_NE(pixels, nullptr) << "not a PNG stb_image can read";
  if (pixels == nullptr) return picture;
  const std::unique_ptr<unsigned char, decltype(&stbi_image_free)> owned(pixels, stbi_image_free);
  picture.pixels.assign(pixels, pixels + picture.width * picture.height * picture.channels);
  return picture;
}

}  // namespace tarnwick::testing
