// GL textures of the preview frames, keyed by the frame's identity (frame_uri).
// Needs the window's GL context current for every call, the destructor included.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/core/frame_cache.h"

namespace tarnwick::gui {

/// A decoded frame ready to draw.
struct Picture {
  unsigned texture = 0;  ///< GL texture name
  int width = 0;         ///< pixels
  int height = 0;
};

class TextureStore {
 public:
  TextureStore() = default;
  ~TextureStore();
  TextureStore(const TextureStore&) = delete;
  TextureStore& operator=(const TextureStore&) = delete;

  /// The picture of `png` (a cached frame's bytes), decoded and uploaded on
  /// first use; nothing when the bytes are not a decodable image, which is
  /// remembered so they are not decoded again every frame.
  std::optional<Picture> picture(const FrameKey& key, const FrameBytes& png);

  /// Releases the texture of every frame for which `keep` is false, so that the
  /// store never holds more than the frame cache does.
  void release_unless(const std::function<bool(const FrameKey&)>& keep);


 private:
  struct Entry {
    FrameKey key;
    /// The bytes this entry was decoded from: new bytes under the same key are decoded afresh.
    std::weak_ptr<const std::vector<std::uint8_t>> source;
    std::optional<Picture> picture;  ///< nothing: the bytes did not decode
  };

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tarnwick::gui
