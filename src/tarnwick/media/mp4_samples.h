// The samples of one track, expanded from a sample table (`stbl`) or a track
// fragment (`traf`). Every count is checked against the bytes that hold it
// and against what the file can hold before anything is allocated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick {

/// One sample in decoding order, in its track's timescale.
struct Mp4Sample {
  std::int64_t decode_time = 0;
  std::int64_t composition_offset = 0;  ///< presentation time minus decode time
  std::uint64_t size = 0;
  bool key = false;
};

/// What the file's own size allows: every sample lies in the file, so the
/// samples together take no more bytes than it has, and no more samples than that.
class SampleBudget {
 public:
  explicit SampleBudget(std::uint64_t file_size) : bytes_left_(file_size), samples_left_(file_size) {}
  /// Takes `count` samples of `bytes` in all; an error once the file cannot hold them.
  Result<void> take(std::uint64_t count, std::uint64_t bytes);

 private:
  std::uint64_t bytes_left_;
  std::uint64_t samples_left_;
};

/// The sample boxes of an `stbl`, found by type; an absent box is empty.
struct SampleTableBoxes {
  std::span<const unsigned char> stts, ctts, stsz, stz2, stss;
  bool has_stsz = false, has_stz2 = false, has_stss = false, has_ctts = false;
};

/// The track's samples from its sample table, decode times from 0;
/// `end_decode_time` becomes the time just after the last one.
Result<std::vector<Mp4Sample>> expand_sample_table(const SampleTableBoxes& table, SampleBudget& budget,
                                                   std::int64_t& end_decode_time);

/// Defaults of a track's fragments (`trex`), which a `tfhd` may override.
struct FragmentDefaults {
  std::uint32_t duration = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

/// Appends the samples of one track fragment (`traf` payload) of track
/// `track_id` to `samples`; other tracks' fragments are passed over.
/// `next_decode_time` is where a fragment without `tfdt` begins; it is moved past the fragment.
Result<void> expand_track_fragment(std::span<const unsigned char> traf, std::uint32_t track_id,
                                   const FragmentDefaults& defaults, std::int64_t& next_decode_time,
                                   SampleBudget& budget, std::vector<Mp4Sample>& samples);

}  // namespace tarnwick
