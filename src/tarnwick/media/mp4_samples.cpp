/*
 * Expands the run-length tables of a sample table, or the runs of a track fragment, into one
 * Mp4Sample per frame in decoding order. expand_sample_table takes the sample count from the sizes
 * and holds stts, ctts and stss to it; expand_track_fragment appends to an existing list and
 * carries the decode clock on through next_decode_time. A damaged count can be huge, so it is
 * checked against the bytes of its table or against the SampleBudget before memory is set aside
 * for it.
 */
#include "tarnwick/media/mp4_samples.h"

#include <fmt/format.h>

#include "tarnwick/media/mp4_boxes.h"

namespace tarnwick {

namespace {

// Decode times stay far from the ends of int64, so adding a composition
// offset or taking an edit's start away can never overflow.
constexpr std::int64_t kMaxTicks = std::int64_t{1} << 62;

std::unexpected<Error> damaged(std::string message) { return std::unexpected(Error::text(std::move(message))); }

/// Reads a table's entry count and checks that `entry_size` bytes per entry fit what is left.
Result<std::uint64_t> entry_count(FieldReader& fields, const char* box, std::uint64_t entry_size) {
  const std::uint64_t count = fields.u32();
  if (!fields.ok()) return damaged(fmt::format("{} is cut short", box));
  // Only a count too large for the box is refused; spare bytes after the entries are ignored. With
  // 20 bytes left and entries of 8, a count of 2 passes and 3 fails.
  if (count > fields.remaining() / entry_size) {
    return damaged(fmt::format("{} lists {} entries in {} bytes", box, count, fields.remaining()));
  }
  return count;
}

// decode_time must lie between 0 and kMaxTicks on entry, so the difference is never negative.
// Testing before adding keeps it in that range afterwards.
Result<void> advance(std::int64_t& decode_time, std::uint64_t duration) {
  if (duration > static_cast<std::uint64_t>(kMaxTicks - decode_time)) {
    return damaged("decode times run out of range");
  }
  decode_time += static_cast<std::int64_t>(duration);
  return {};
}

// The length of the result is the sample count the other tables have to match. When both boxes are
// present, stsz is used and stz2 ignored.
Result<std::vector<std::uint64_t>> sample_sizes(const SampleTableBoxes& table, SampleBudget& budget) {
  std::vector<std::uint64_t> sizes;
  if (table.has_stsz) {
    FieldReader fields(table.stsz);
    fields.skip(4);  // version and flags
    const std::uint64_t common = fields.u32();
    if (common != 0) {
      const std::uint64_t count = fields.u32();
      if (!fields.ok()) return damaged("stsz is cut short");
      // With one common size the box lists no entries, so its length says nothing about count, and
      // the budget has to agree before the vector is allocated. Both factors have 32 bits, so the
      // product fits in 64.
      if (auto taken = budget.take(count, count * common); !taken) return std::unexpected(taken.error());
      return std::vector<std::uint64_t>(count, common);
    }
    auto count = entry_count(fields, "stsz", 4);
    if (!count) return std::unexpected(count.error());
    sizes.reserve(*count);
    for (std::uint64_t i = 0; i < *count; ++i) sizes.push_back(fields.u32());
  } else if (table.has_stz2) {
    FieldReader fields(table.stz2);
    fields.skip(7);  // version, flags and reserved bytes
    const unsigned bits = static_cast<unsigned>(fields.u8());
    const std::uint64_t count = fields.u32();
    if (!fields.ok()) return damaged("stz2 is cut short");
    if (bits != 4 && bits != 8 && bits != 16) return damaged(fmt::format("stz2 has fields of {} bits", bits));
    // Compared in bits because 4-bit entries may end in the middle of a byte: 3 bytes hold 6 of
    // them.
    if (count > fields.remaining() * 8 / bits) {
      return damaged(fmt::format("stz2 lists {} entries in {} bytes", count, fields.remaining()));
    }
    sizes.reserve(count);
    const auto bytes = fields.rest();
    for (std::uint64_t i = 0; i < count; ++i) {
      if (bits == 4) {
        const unsigned char byte = bytes[i / 2];
        // The high half comes first, so the byte 0x5a gives the sizes 5 and 10.
        sizes.push_back(i % 2 == 0 ? byte >> 4 : byte & 0x0f);
      } else if (bits == 8) {
        sizes.push_back(bytes[i]);
      } else {
        sizes.push_back((std::uint64_t{bytes[2 * i]} << 8) | bytes[2 * i + 1]);
      }
    }
  } else {
    return damaged("the video track has no sample sizes (stsz or stz2)");
  }
  std::uint64_t total = 0;
  for (std::uint64_t size : sizes) total += size;  // at most 2^32 entries of 32 bits: no overflow
  if (auto taken = budget.take(sizes.size(), total); !taken) return std::unexpected(taken.error());
  return sizes;
}

}  // namespace

// Both limits are tested before either is lowered, so a refused request leaves the budget as it
// was.
Result<void> SampleBudget::take(std::uint64_t count, std::uint64_t bytes) {
  if (count > samples_left_ || bytes > bytes_left_) {
    return damaged(fmt::format("{} samples of {} bytes in all do not fit in the file", count, bytes));
  }
  samples_left_ -= count;
  bytes_left_ -= bytes;
  return {};
}

Result<std::vector<Mp4Sample>> expand_sample_table(const SampleTableBoxes& table, SampleBudget& budget,
                                                   std::int64_t& end_decode_time) {
  auto sizes = sample_sizes(table, budget);
  if (!sizes) return std::unexpected(sizes.error());
  const std::uint64_t count = sizes->size();

  FieldReader stts(table.stts);
  stts.skip(4);
  auto stts_entries = entry_count(stts, "stts", 8);
  if (!stts_entries) return std::unexpected(stts_entries.error());
  std::uint64_t timed = 0;
  // A second reader adds up the runs beforehand, which is what keeps samples[at] in bounds in the
  // filling loop. It stops as soon as the sum passes count, so the sum in the error message may be
  // a partial one.
  FieldReader check(stts.rest());
  for (std::uint64_t entry = 0; entry < *stts_entries && timed <= count; ++entry) {
    timed += check.u32();
    check.skip(4);
  }
  if (timed != count) return damaged(fmt::format("stts times {} samples, but there are {}", timed, count));

  std::vector<Mp4Sample> samples(count);
  std::int64_t decode_time = 0;
  std::uint64_t at = 0;
  for (std::uint64_t entry = 0; entry < *stts_entries; ++entry) {
    const std::uint64_t run = stts.u32();
    const std::uint64_t duration = stts.u32();
    // Entries of 2 samples lasting 100 and 1 lasting 50 give the decode times 0, 100 and 200, and
    // an end at 250.
    for (std::uint64_t i = 0; i < run; ++i, ++at) {
      samples[at].decode_time = decode_time;
      samples[at].size = (*sizes)[at];
      samples[at].key = !table.has_stss;  // without a sync table every sample is a key frame
      if (auto moved = advance(decode_time, duration); !moved) return std::unexpected(moved.error());
    }
  }
  // This is the end of the last sample, not its start, so a fragment without a tfdt can carry on
  // from here.
  end_decode_time = decode_time;

  if (table.has_ctts) {
    FieldReader ctts(table.ctts);
    // Offsets are read as signed in both versions: writers put negative offsets
    // in version 0 tables too, and players read them that way.
    ctts.skip(4);
    auto entries = entry_count(ctts, "ctts", 8);
    if (!entries) return std::unexpected(entries.error());
    at = 0;
    for (std::uint64_t entry = 0; entry < *entries; ++entry) {
      const std::uint64_t run = ctts.u32();
      const std::int64_t offset = ctts.s32();
      // Tested before the run is written, so `at` never passes count and the subtraction cannot
      // wrap.
      if (run > count - at) return damaged(fmt::format("ctts covers more than the {} samples", count));
      for (std::uint64_t i = 0; i < run; ++i) samples[at++].composition_offset = offset;
    }
    if (at != count) return damaged(fmt::format("ctts covers {} of the {} samples", at, count));
  }

  // A sync table with no entries leaves the track without key frames, unlike a missing table,
  // which makes every sample one.
  if (table.has_stss) {
    FieldReader stss(table.stss);
    stss.skip(4);
    auto entries = entry_count(stss, "stss", 4);
    if (!entries) return std::unexpected(entries.error());
    for (std::uint64_t entry = 0; entry < *entries; ++entry) {
      const std::uint64_t number = stss.u32();
      // Sample numbers start at 1, so 0 has to be refused before 1 is taken away for the index. A
      // number listed twice does no harm.
      if (number == 0 || number > count) {
        return damaged(fmt::format("stss names sample {} of {}", number, count));
      }
      samples[number - 1].key = true;
    }
  }
  return samples;
}

// Samples are appended and the clock moved as the boxes are read, so after an error both may hold
// part of the fragment.
Result<void> expand_track_fragment(std::span<const unsigned char> traf, std::uint32_t track_id,
                                   const FragmentDefaults& defaults, std::int64_t& next_decode_time,
                                   SampleBudget& budget, std::vector<Mp4Sample>& samples) {
  // A copy, because the values in tfhd replace the defaults for this fragment only and the next
  // one starts from the caller's again.
  FragmentDefaults fragment = defaults;
  bool header_seen = false;
  BoxList boxes(traf);
  for (;;) {
    auto box = boxes.next();
    if (!box) return std::unexpected(box.error());
    if (box->type.empty()) return {};
    FieldReader fields(box->payload);
    if (box->type == "tfhd") {
      const std::uint64_t flags = fields.u32() & 0xffffff;
      if (fields.u32() != track_id) return {};
      // Optional fields follow each other in the order of these tests and take no room when their
      // bit is clear, so the order must stay. With flags 0x0a, 4 bytes are skipped and the next 4
      // are the duration.
      if (flags & 0x01) fields.skip(8);  // base data offset
      if (flags & 0x02) fields.skip(4);  // sample description index
      if (flags & 0x08) fragment.duration = static_cast<std::uint32_t>(fields.u32());
      if (flags & 0x10) fragment.size = static_cast<std::uint32_t>(fields.u32());
      if (flags & 0x20) fragment.flags = static_cast<std::uint32_t>(fields.u32());
      if (!fields.ok()) return damaged("tfhd is cut short");
      // Until a tfhd has named this track, tfdt and trun boxes are passed over, as they cannot yet
      // be tied to it.
      header_seen = true;
    } else if (box->type == "tfdt" && header_seen) {
      const bool wide = fields.u8() == 1;
      fields.skip(3);
      const std::uint64_t base = wide ? fields.u64() : fields.u32();
      if (!fields.ok()) return damaged("tfdt is cut short");
      if (base > static_cast<std::uint64_t>(kMaxTicks)) return damaged("tfdt is out of range");
      // Replaces the running clock, so a gap between fragments is kept. Without a tfdt the samples
      // follow on from the previous ones.
      next_decode_time = static_cast<std::int64_t>(base);
    } else if (box->type == "trun" && header_seen) {
      const std::uint64_t flags = fields.u32() & 0xffffff;
      const std::uint64_t count = fields.u32();
      if (flags & 0x01) fields.skip(4);  // data offset
      const bool first_flags_given = (flags & 0x04) != 0;
      const std::uint32_t first_flags = first_flags_given ? static_cast<std::uint32_t>(fields.u32()) : 0;
      if (!fields.ok()) return damaged("trun is cut short");
      // Each of the four bits adds one 32-bit field per sample: flags 0x301 give 8 bytes, since
      // 0x01 belongs to the run as a whole.
      const std::uint64_t per_sample = 4 * static_cast<std::uint64_t>(((flags & 0x100) != 0) + ((flags & 0x200) != 0) +
                                                                      ((flags & 0x400) != 0) + ((flags & 0x800) != 0));
      // When per_sample is 0 the samples take no bytes in the box, so only the budget limits
      // count.
      if (per_sample != 0 && count > fields.remaining() / per_sample) {
        return damaged(fmt::format("trun lists {} samples in {} bytes", count, fields.remaining()));
      }
      // Samples of the default size are charged together before the loop. Listed sizes are not
      // known yet, so those samples are charged one by one as they are read.
      if (!(flags & 0x200)) {
        if (auto taken = budget.take(count, count * fragment.size); !taken) return std::unexpected(taken.error());
      }
      for (std::uint64_t i = 0; i < count; ++i) {
        Mp4Sample sample;
        sample.decode_time = next_decode_time;
        // The fields of a sample are stored as duration, size, flags and composition offset, so
        // these reads must keep that order.
        const std::uint64_t duration = (flags & 0x100) ? fields.u32() : fragment.duration;
        sample.size = (flags & 0x200) ? fields.u32() : fragment.size;
        std::uint32_t sample_flags = (i == 0 && first_flags_given) ? first_flags : fragment.flags;
        // Flags listed for each sample win over first_flags, which in turn replaces the default
        // for the first sample of the run.
        if (flags & 0x400) sample_flags = static_cast<std::uint32_t>(fields.u32());
        if (flags & 0x800) sample.composition_offset = fields.s32();  // signed in both versions, as in ctts
        // A key frame is a sync sample that depends on no other.
        const bool non_sync = (sample_flags >> 16) & 1;
        // Of the two bits, only the value 1 says that the sample depends on others; 0, unknown,
        // still counts as a key frame. Flags 0x02000000 give a key frame, 0x01010000 do not.
        const bool depends = ((sample_flags >> 24) & 3) == 1;
        sample.key = !non_sync && !depends;
        if (flags & 0x200) {
          if (auto taken = budget.take(1, sample.size); !taken) return std::unexpected(taken.error());
        }
        if (auto moved = advance(next_decode_time, duration); !moved) return std::unexpected(moved.error());
        samples.push_back(sample);
      }
    }
  }
}

}  // namespace tarnwick
