// The mp4 index reader over bytes in memory: it never reads outside them,
// never gives more frames or bytes than they can hold, and names its input in
// every error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "tarnwick/media/mp4_index.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemorySource source(bytes);
  auto frames = read_mp4_index(source, "fuzz input");
  if (!frames) {
    FUZZ_CHECK(frames.error().display().starts_with("index of fuzz input: "));
    FUZZ_CHECK(frames.error().display().size() > 21);
    return 0;
  }
  if (!*frames) return 0;
  // Every sample lies in the file: no more of them, and no more bytes, than it has.
  FUZZ_CHECK((*frames)->size() <= size);
  std::uint64_t total = 0;
  for (const VideoFrame& frame : **frames) {
    FUZZ_CHECK(std::isfinite(frame.time));
    total += frame.size;
  }
  FUZZ_CHECK(total <= size);
  return 0;
}
