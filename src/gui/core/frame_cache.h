// The window's store of grabbed preview frames, bounded by entries and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/lru_map.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick::gui {

/// A stored frame: bytes, or null for a grab that failed.
using StoredFrame = FrameBytes;

struct FrameKey {
  std::size_t slot = 0;          ///< 0..5
  std::uint64_t generation = 0;  ///< preview generation when requested
  std::int32_t offset_ms = 0;    ///< effective calibration offset, in milliseconds
  /// The 1-based place in the pitch list of a pitch the user picked for the
  /// slot; 0 for the clip the slot shows by itself. A picked pitch's frames
  /// never stand in for that clip's.
  std::uint32_t pitch = 0;

  friend bool operator==(const FrameKey&, const FrameKey&) = default;
};

struct FrameKeyHash {
  std::size_t operator()(const FrameKey& key) const noexcept;
};

/// "frame_{generation}_{offset_ms}_{slot}.png": the picture's identity for the image display.
std::string frame_uri(const FrameKey& key);

class FrameCache {
 public:
  FrameCache(std::size_t capacity, std::size_t max_bytes);

  /// The stored value (null bytes for a failed grab), marked most recently used;
  /// nullopt when nothing is stored.
  std::optional<StoredFrame> get(const FrameKey& key);
  /// Whether the key is stored; leaves the usage order alone.
  bool contains(const FrameKey& key) const;
  /// Stores png (null for a failed grab), then evicts least recently used
  /// entries until the byte budget holds.
  void put(const FrameKey& key, StoredFrame png);
  void clear();

  std::size_t size() const { return entries_.size(); }
  std::size_t total_bytes() const { return total_bytes_; }

 private:
  LruMap<FrameKey, StoredFrame, FrameKeyHash> entries_;
  std::size_t max_bytes_;
  std::size_t total_bytes_ = 0;
};

}  // namespace tarnwick::gui
