// A map with an entry capacity that drops its least recently used entry to make room.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tarnwick::gui {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruMap {
 public:
  using Entry = std::pair<Key, Value>;

  /// A capacity of 0 would leave no room for the entry being inserted, so it counts as 1.
  explicit LruMap(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

  // The index holds iterators into order_; copying would leave them pointing into the source.
  LruMap(const LruMap&) = delete;
  LruMap& operator=(const LruMap&) = delete;
  LruMap(LruMap&&) = default;
  LruMap& operator=(LruMap&&) = default;

  /// Stores the entry as the most recently used. Returns what came out: the key's
  /// previous value, or the least recently used entry when the map was full.
  std::optional<Entry> insert_or_assign(const Key& key, Value value) {
    if (auto found = index_.find(key); found != index_.end()) {
      order_.splice(order_.begin(), order_, found->second);
      Entry old{key, std::exchange(found->second->second, std::move(value))};
      return old;
    }
    std::optional<Entry> evicted;
    if (order_.size() >= capacity_) evicted = pop_lru();
    order_.emplace_front(key, std::move(value));
    index_.emplace(key, order_.begin());
    return evicted;
  }

  /// The stored value, marked most recently used; nullptr when absent.
  Value* get(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->second;
  }

  bool contains(const Key& key) const { return index_.contains(key); }

  std::optional<Entry> pop_lru() {
    if (order_.empty()) return std::nullopt;
    index_.erase(order_.back().first);
    Entry entry = std::move(order_.back());
    order_.pop_back();
    return entry;
  }

  void clear() {
    index_.clear();
    order_.clear();
  }

  std::size_t size() const { return order_.size(); }

 private:
  std::size_t capacity_;
  std::list<Entry> order_;  ///< most recently used first
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace tarnwick::gui
