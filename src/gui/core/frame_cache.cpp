// The preview frame store: usage order from LruMap, byte budget kept here.
#include "gui/core/frame_cache.h"

#include <fmt/format.h>

namespace tarnwick::gui {

namespace {

/// What a stored value costs against the budget: a failed grab holds no bytes.
std::size_t byte_length(const StoredFrame& png) { return png ? png->size() : 0; }

void hash_combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t FrameKeyHash::operator()(const FrameKey& key) const noexcept {
  std::size_t seed = std::hash<std::size_t>{}(key.slot);
  hash_combine(seed, std::hash<std::uint64_t>{}(key.generation));
  hash_combine(seed, std::hash<std::int32_t>{}(key.offset_ms));
  hash_combine(seed, std::hash<std::uint32_t>{}(key.pitch));
  return seed;
}

std::string frame_uri(const FrameKey& key) {
  if (key.pitch != 0) return fmt::format("frame_{}_{}_{}_p{}.png", key.generation, key.offset_ms, key.slot, key.pitch);
  return fmt::format("frame_{}_{}_{}.png", key.generation, key.offset_ms, key.slot);
}

FrameCache::FrameCache(std::size_t capacity, std::size_t max_bytes)
    : entries_(capacity), max_bytes_(max_bytes) {}

std::optional<StoredFrame> FrameCache::get(const FrameKey& key) {
  const StoredFrame* stored = entries_.get(key);
  if (stored == nullptr) return std::nullopt;
  return *stored;
}

bool FrameCache::contains(const FrameKey& key) const { return entries_.contains(key); }

void FrameCache::put(const FrameKey& key, StoredFrame png) {
  const std::size_t added = byte_length(png);
  if (auto out = entries_.insert_or_assign(key, std::move(png))) {
    total_bytes_ -= byte_length(out->second);
  }
  total_bytes_ += added;
  // The newest entry is evicted last, but it goes too when it alone exceeds the budget.
  while (total_bytes_ > max_bytes_) {
    auto lru = entries_.pop_lru();
    if (!lru) break;
    total_bytes_ -= byte_length(lru->second);
  }
}

void FrameCache::clear() {
  entries_.clear();
  total_bytes_ = 0;
}

}  // namespace tarnwick::gui
