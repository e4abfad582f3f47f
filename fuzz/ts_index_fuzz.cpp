// The transport stream reader over bytes in memory: it never reads outside
// them, never gives more frames or bytes than they can hold, gives finite
// times, names its input in every error, and finds the same camera date
// whether it reads the whole stream or only as far as the date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "tarnwick/media/ts_index.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kPrefix = "transport stream fuzz input: ";
  MemorySource source(bytes);
  auto index = read_ts_index(source, "fuzz input");
  auto date = read_ts_camera_date(source, "fuzz input");
  if (!date) {
    FUZZ_CHECK(date.error().display().starts_with(kPrefix));
    FUZZ_CHECK(!index);
  }
  if (!index) {
    FUZZ_CHECK(index.error().display().starts_with(kPrefix));
    FUZZ_CHECK(index.error().display().size() > kPrefix.size());
    return 0;
  }
  FUZZ_CHECK(is_transport_stream(source));
  // Every frame starts in a packet of its own, and every byte of it lies in a packet.
  FUZZ_CHECK(index->frames.size() <= size / 188);
  std::uint64_t total = 0;
  for (const VideoFrame& frame : index->frames) {
    FUZZ_CHECK(std::isfinite(frame.time));
    FUZZ_CHECK(frame.size > 0);
    total += frame.size;
  }
  FUZZ_CHECK(total <= size);
  // Inputs of kilobytes lie well inside the part the date is looked for in.
  FUZZ_CHECK(date && *date == index->camera_date);
  return 0;
}
