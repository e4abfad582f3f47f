// The preview frame store: eviction by entry count and byte budget, failed grabs, picture identities.
#include "gui/core/frame_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarnwick::gui {
namespace {

/// Test keys are letters; the letter picks the slot so that each letter is a distinct key.
FrameKey key(char name) { return FrameKey{.slot = static_cast<std::size_t>(name - 'A'), .generation = 1, .offset_ms = 0}; }

FrameBytes bytes(std::size_t length) {
  return std::make_shared<const std::vector<std::uint8_t>>(length, std::uint8_t{0x89});
}

struct Step {
  enum Op { Put, PutFailed, Get, Contains, Clear } op;
  char name = 'A';
  std::size_t length = 0;
};

struct EvictionCase {
  std::string name;
  std::size_t capacity;
  std::size_t max_bytes;
  std::vector<Step> steps;
  std::string kept;  ///< keys stored at the end, all others gone
  std::size_t total_bytes;
};

TEST(FrameCache, EvictsInUsageOrderWithinEntryAndByteLimits) {
  using enum Step::Op;
  const std::vector<EvictionCase> cases = {
      {"get makes an entry the most recently used", 2, 1000,
       {{Put, 'A', 10}, {Put, 'B', 10}, {Get, 'A'}, {Put, 'C', 10}}, "AC", 20},
      {"contains leaves the usage order alone", 2, 1000,
       {{Put, 'A', 10}, {Put, 'B', 10}, {Contains, 'A'}, {Put, 'C', 10}}, "BC", 20},
      {"same key twice keeps one entry and the newer length", 2, 1000,
       {{Put, 'A', 10}, {Put, 'A', 25}}, "A", 25},
      {"replacing a key in a full cache evicts nothing", 2, 1000,
       {{Put, 'A', 10}, {Put, 'B', 10}, {Put, 'A', 30}}, "AB", 40},
      {"over budget evicts least recently used only", 10, 100,
       {{Put, 'A', 60}, {Put, 'B', 30}, {Put, 'C', 50}}, "BC", 80},
      {"get protects from the byte budget too", 10, 100,
       {{Put, 'A', 60}, {Put, 'B', 30}, {Get, 'A'}, {Put, 'C', 20}}, "AC", 80},
      {"a frame over budget on its own leaves the cache empty", 10, 100,
       {{Put, 'A', 150}}, "", 0},
      {"a frame over budget on its own evicts everything", 10, 100,
       {{Put, 'A', 40}, {Put, 'B', 40}, {Put, 'C', 150}}, "", 0},
      {"a frame exactly at budget stays", 10, 100, {{Put, 'A', 100}}, "A", 100},
      {"a failed grab counts no bytes", 10, 100,
       {{Put, 'A', 100}, {PutFailed, 'F'}}, "AF", 100},
      {"a failed grab replacing a frame frees its bytes", 10, 100,
       {{Put, 'A', 70}, {PutFailed, 'A'}, {Put, 'B', 100}}, "AB", 100},
      {"a failed grab still takes an entry", 2, 1000,
       {{PutFailed, 'A'}, {PutFailed, 'B'}, {Put, 'C', 10}}, "BC", 10},
      {"clear empties and the cache is reused", 10, 100,
       {{Put, 'A', 10}, {Put, 'B', 20}, {Clear}, {Put, 'C', 30}}, "C", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameCache cache(c.capacity, c.max_bytes);
    for (const auto& step : c.steps) {
      switch (step.op) {
        case Put: cache.put(key(step.name), bytes(step.length)); break;
        case PutFailed: cache.put(key(step.name), nullptr); break;
        case Get: ASSERT_TRUE(cache.get(key(step.name)).has_value()); break;
        case Contains: ASSERT_TRUE(cache.contains(key(step.name))); break;
        case Clear: cache.clear(); break;
      }
    }
    for (char name = 'A'; name <= 'F'; ++name) {
      EXPECT_EQ(cache.contains(key(name)), c.kept.find(name) != std::string::npos) << name;
    }
    EXPECT_EQ(cache.size(), c.kept.size());
    EXPECT_EQ(cache.total_bytes(), c.total_bytes);
  }
}

TEST(FrameCache, GetTellsAFailedGrabFromAMissingEntry) {
  FrameCache cache(4, 100);
  const FrameBytes png = bytes(8);
  cache.put(key('A'), png);
  cache.put(key('B'), nullptr);

  const auto stored = cache.get(key('A'));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->get(), png.get()) << "the shared buffer is handed out, not a copy";

  const auto failed = cache.get(key('B'));
  ASSERT_TRUE(failed.has_value()) << "a failed grab is stored, not missing";
  EXPECT_EQ(*failed, nullptr);

  EXPECT_FALSE(cache.get(key('C')).has_value());
}

TEST(FrameCache, KeysDifferInEveryField) {
  FrameCache cache(8, 1000);
  const FrameKey base{.slot = 1, .generation = 2, .offset_ms = -3};
  cache.put(base, bytes(1));
  EXPECT_TRUE(cache.contains(base));
  EXPECT_FALSE(cache.contains(FrameKey{.slot = 2, .generation = 2, .offset_ms = -3}));
  EXPECT_FALSE(cache.contains(FrameKey{.slot = 1, .generation = 3, .offset_ms = -3}));
  EXPECT_FALSE(cache.contains(FrameKey{.slot = 1, .generation = 2, .offset_ms = 3}));
}

TEST(FrameCache, TotalBytesMatchesStoredFramesAfterEveryOperation) {
  constexpr std::size_t kCapacity = 6;
  constexpr std::size_t kMaxBytes = 200;
  FrameCache cache(kCapacity, kMaxBytes);
  std::mt19937 random(20240611);
  std::vector<FrameKey> keys;
  for (std::int32_t offset = -2; offset <= 2; ++offset) {
    for (std::size_t slot = 0; slot < 3; ++slot) keys.push_back({.slot = slot, .generation = 7, .offset_ms = offset});
  }
  // The length last put under each key: what the cache must hold for it while it is stored.
  std::map<std::size_t, std::size_t> last_length;

  for (int i = 0; i < 2000; ++i) {
    const std::size_t which = random() % keys.size();
    const FrameKey& k = keys[which];
    switch (random() % 10) {
      case 0: cache.put(k, nullptr); last_length[which] = 0; break;
      case 1: cache.clear(); break;
      case 2: case 3: cache.get(k); break;
      default: {
        const std::size_t length = random() % 120;
        cache.put(k, bytes(length));
        last_length[which] = length;
      }
    }
    std::size_t stored = 0;
    std::size_t expected_bytes = 0;
    for (std::size_t j = 0; j < keys.size(); ++j) {
      if (!cache.contains(keys[j])) continue;
      ++stored;
      expected_bytes += last_length.at(j);
    }
    ASSERT_EQ(cache.size(), stored) << "step " << i;
    ASSERT_EQ(cache.total_bytes(), expected_bytes) << "step " << i;
    ASSERT_LE(cache.size(), kCapacity) << "step " << i;
    if (cache.size() > 0) {
      ASSERT_LE(cache.total_bytes(), kMaxBytes) << "step " << i;
    }
  }
}

TEST(FrameUri, NamesGenerationOffsetAndSlot) {
  const struct {
    FrameKey key;
    const char* uri;
  } cases[] = {
      {{.slot = 0, .generation = 0, .offset_ms = 12}, "frame_0_12_0.png"},
      {{.slot = 5, .generation = 3, .offset_ms = -2}, "frame_3_-2_5.png"},
      {{.slot = 2, .generation = 18446744073709551615ULL, .offset_ms = -2147483647 - 1},
       "frame_18446744073709551615_-2147483648_2.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_uri(c.key), c.uri);
}

}  // namespace
}  // namespace tarnwick::gui
