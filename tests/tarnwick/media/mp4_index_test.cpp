// The index reader against ffprobe's packet list on files the real ffmpeg
// writes, on layouts built box by box (past 4 GiB, stz2), and on damaged
// indexes, which must give an error that names the file.
#include "tarnwick/media/mp4_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "support/box_tree.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestBox;

/// testsrc2 (new texture in every frame) at 25 frames a second.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25"};
// A steady tone, used to put a track without video into a file.
const std::vector<std::string> kSound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};

// Joins the groups of arguments in the order given, since ffmpeg ties options to the input or
// output that follows them. The closing -t 2 comes after the inputs and so limits the output to
// two seconds, which at 25 frames a second is the 50 frames the tests count on.
void make_media(const fs::path& file, const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
  args.insert(args.end(), {"-t", "2"});
  testing::encode_with_ffmpeg(file, args);
}

/// H.264 with B-frames (so composition offsets and an edit list), the index after the media.
void make_moov_last(const fs::path& file) {
  make_media(file, {kPicture, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "12"}});
}

// Works on its own copy and orders by presentation time. With B-frames the stored order differs
// from the shown order, so two lists can be matched by position only after both are sorted this
// way.
std::vector<VideoFrame> sorted(std::vector<VideoFrame> frames) {
  std::ranges::sort(frames, [](const VideoFrame& a, const VideoFrame& b) { return a.time < b.time; });
  return frames;
}

/// The index's frames equal ffprobe's packets, taken in order of time: times
/// within a microsecond (ffprobe prints six decimals), sizes and key flags exact.
void expect_frames_as_ffprobe(const std::vector<VideoFrame>& indexed, const fs::path& file) {
  auto probed = probe_video_frames(file);
  // An ASSERT in a helper leaves only the helper: the calling test goes on, though it is already
  // marked as failed.
  ASSERT_TRUE(probed) << probed.error().display();
  const auto ours = sorted(indexed);
  const auto theirs = sorted(*probed);
  ASSERT_EQ(ours.size(), theirs.size());
  // Counting the key frames guards against a comparison that proves nothing. With no more than one
  // key frame, or with key frames alone, a reader that gave every frame the same flag could agree
  // with ffprobe almost everywhere.
  int keys = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(ours[i].time, theirs[i].time, 1.0e-6) << "frame " << i;
    EXPECT_EQ(ours[i].size, theirs[i].size) << "frame " << i;
    EXPECT_EQ(ours[i].key, theirs[i].key) << "frame " << i;
    keys += ours[i].key;
  }
  EXPECT_GT(keys, 1);
  EXPECT_LT(keys, static_cast<int>(ours.size()));
}

// Reads the index of a file that must have one. The helper returns a value, so it cannot use
// ASSERT. It records the failure with EXPECT and returns an empty list, which then stops the
// caller at its check for 50 frames.
std::vector<VideoFrame> index_of(const fs::path& file) {
  auto source = FileSource::open(file);
  EXPECT_TRUE(source) << source.error().display();
  if (!source) return {};
  auto frames = read_mp4_index(*source, path_text(file));
  EXPECT_TRUE(frames) << frames.error().display();
  if (!frames) return {};
  // A successful read can still hold no value, meaning that there is no video index here. That is
  // a failure for this helper but not for the reader.
  EXPECT_TRUE(frames->has_value()) << "no index read from " << path_text(file);
  return frames->value_or(std::vector<VideoFrame>{});
}

TEST(Mp4Index, GivesFfprobesPacketsForWhatFfmpegWrites) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> parts;
  };
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"};
  // The layouts differ in where the index lies and how it is written: before or after the media,
  // behind a sound track, split over fragments, or with composition offsets that may be negative.
  // The names double as file names, so they must stay valid and distinct.
  const Case cases[] = {
      {"moov first.mp4", {kPicture, h264, {"-movflags", "+faststart"}}},
      {"moov last, B-frames, edit list.mp4", {kPicture, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "12"}}},
      {"audio track first.mp4",
       {kSound, kPicture, {"-map", "0:a", "-map", "1:v", "-c:a", "aac"}, h264}},
      {"hevc.mp4", {kPicture, {"-c:v", "libx265", "-x265-params", "log-level=error:keyint=10", "-tag:v", "hvc1"}}},
      {"fragmented.mp4",
       {kPicture, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "10", "-movflags",
                   "frag_keyframe+empty_moov"}}},
      {"fragmented, negative composition offsets.mp4",
       {kPicture, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "12", "-movflags",
                   "frag_keyframe+empty_moov+negative_cts_offsets"}}},
      {"quicktime.mov", {kPicture, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "10"}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    make_media(file, c.parts);
    const auto frames = index_of(file);
    ASSERT_EQ(frames.size(), 50u);
    expect_frames_as_ffprobe(frames, file);
    // The public entry point must agree on the number of frames whichever way it gets them.
    auto read = read_video_frames(file);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->size(), frames.size());
  }
}

TEST(Mp4Index, ReadsSixtyFourBitSizesPastFourGigabytesWithoutTheMedia) {
  TempDir dir;
  const fs::path small = dir / "small.mp4";
  make_moov_last(small);
  auto boxes = testing::parse_boxes(testing::read_file(small));

  // ftyp ... mdat moov, rewritten as: ftyp ... mdat(64-bit size: hole, media) moov(co64).
  std::uint64_t head_size = 0;
  // Stays 0 until an mdat is found, which the ASSERT after the loop relies on.
  std::uint64_t old_media_start = 0;
  std::size_t mdat_at = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].type == "mdat") {
      // The 8 is the mdat header with its 32-bit size. Chunk offsets count from the start of the
      // file, so the first media byte is what they are later measured against.
      old_media_start = head_size + 8;
      mdat_at = i;
      break;
    }
    head_size += testing::serialize(boxes[i]).size();
  }
  ASSERT_GT(old_media_start, 0u);
  // The hole alone is larger than 32 bits can express, so each chunk offset behind it needs the
  // 64-bit table, and a reader that dropped the upper half would land in the wrong place.
  const std::uint64_t hole = (std::uint64_t{1} << 32) + 4096;
  const std::string media = boxes[mdat_at].payload;
  // The new header takes 16 bytes. If 40 bytes come before mdat, the media moves from offset 48 to
  // 40 + 16 + 4294971392 = 4294971448.
  const std::uint64_t new_media_start = head_size + 16 + hole;

  // This is a reference into the tree, so the changes below show up when moov is written out at
  // the end.
  TestBox& stbl = testing::find_box(boxes, {"moov", "trak", "mdia", "minf", "stbl"});
  auto stco = std::ranges::find_if(stbl.children, [](const TestBox& box) { return box.type == "stco"; });
  ASSERT_NE(stco, stbl.children.end());
  const std::uint64_t count = testing::get_field(stco->payload, 4, 4);
  // Version, flags and entry count have the same layout in both boxes, so these 8 bytes carry over
  // and only the entries widen from 4 to 8 bytes.
  std::string co64 = stco->payload.substr(0, 8);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each offset keeps its distance from the start of the media. A chunk 500 bytes into the old
    // media is still 500 bytes into the new.
    co64 += testing::field(8, testing::get_field(stco->payload, 8 + 4 * i, 4) - old_media_start + new_media_start);
  }
  stco->type = "co64";
  stco->payload = co64;

  std::string head;
  for (std::size_t i = 0; i < mdat_at; ++i) head += testing::serialize(boxes[i]);
  // A 32-bit size of 1 announces the 64-bit one. That size has to take in the header, the hole and
  // the media, or the walk over the boxes would not arrive at moov.
  head += testing::field(4, 1) + "mdat" + testing::field(8, 16 + hole + media.size());
  const fs::path large = dir / "large.mp4";
  testing::write_file(large, head);
  // Growing the file this way leaves a gap that reads as zeros without 4 GiB being written, where
  // the file system supports sparse files.
  fs::resize_file(large, head.size() + hole);
  {
    // The block closes the stream, and so flushes it, before the file is measured and read. Append
    // mode puts the media behind the hole.
    std::ofstream out(large, std::ios::binary | std::ios::app);
    // The wider table makes moov longer, but as the last box it moves nothing that the offsets
    // point to.
    out << media << testing::serialize(testing::find_box(boxes, {"moov"}));
    ASSERT_TRUE(out);
  }
  ASSERT_GT(fs::file_size(large), std::uint64_t{1} << 32);
#ifndef _WIN32  // (under wine the file is as sparse, but there is no du to show it)
  const std::string usage = testing::run_tool("du", {"-k", large.string()});
  // The output of du starts with the size in KiB, and stoull stops at the first character that is
  // not a digit, so the path after it does no harm.
  EXPECT_LT(std::stoull(usage), 10'000u) << "the test file is not sparse: " << usage;
#endif

  const auto frames = index_of(large);
  ASSERT_EQ(frames.size(), 50u);
  expect_frames_as_ffprobe(frames, large);
}

/// What a size becomes in a field of `bits` bits: itself where it fits.
std::uint64_t squeezed(std::uint64_t size, int bits) {
  const std::uint64_t limit = (std::uint64_t{1} << bits) - 1;
  // The result for a size that does not fit lies between 1 and the limit, never 0. In 4 bits the
  // limit is 15, so 1000 becomes 1000 % 15 + 1 = 11; in 8 bits 1200 becomes 1200 % 255 + 1 = 181.
  return size <= limit ? size : size % limit + 1;
}

/// The sizes of `stsz` moved to an `stz2` with fields of `bits` bits, squeezed to fit.
template <int bits>
void sizes_in_stz2(std::vector<TestBox>& boxes) {
  // In this payload the sample count is at byte 8 and the 4-byte sizes start at byte 12. That
  // table is there only when the samples do not share one common size.
  TestBox& stsz = testing::find_box(boxes, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
  const std::uint64_t count = testing::get_field(stsz.payload, 8, 4);
  std::string stz2 = testing::field(4, 0) + testing::field(3, 0) + testing::field(1, bits) + testing::field(4, count);
  // Rounds up to whole bytes: 50 samples of 4 bits take 25 bytes, and 51 would take 26 with the
  // last half unused.
  std::string fields((count * bits + 7) / 8, '\0');
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t size = squeezed(testing::get_field(stsz.payload, 12 + 4 * i, 4), bits);
    if (bits == 4) {
      // Two samples share a byte, the even one in the upper half. The OR keeps the half that is
      // already written: sizes 3 and 10 give 0x3A.
      fields[i / 2] = static_cast<char>(fields[i / 2] | (i % 2 == 0 ? size << 4 : size));
    } else {
      testing::set_field(fields, i * bits / 8, bits / 8, size);
    }
  }
  // The box changes its type in place and keeps its position among the children of stbl. The
  // payload is replaced only now because the loop still read from it.
  stsz.type = "stz2";
  stsz.payload = stz2 + fields;
}

/// Half a second of nothing (an empty edit) before the track's own edit.
void empty_edit_first(std::vector<TestBox>& boxes) {
  std::string& elst = testing::find_box(boxes, {"moov", "trak", "edts", "elst"}).payload;
  // Version 0 is required because the entry inserted below has 4-byte times, while version 1 uses
  // 8-byte ones.
  ASSERT_EQ(testing::get_field(elst, 0, 1), 0u);
  const std::uint64_t movie_timescale = testing::get_field(testing::find_box(boxes, {"moov", "mvhd"}).payload, 12, 4);
  // The entry count must grow together with the table, or the last edit, the real one, would be
  // left unread.
  testing::set_field(elst, 4, 4, testing::get_field(elst, 4, 4) + 1);
  // The new entry goes right after the count, ahead of the existing edits. Its duration is in
  // movie time units, so a timescale of 1000 gives 500. A media time of all ones is -1, which
  // marks an empty edit, and 0x10000 is a rate of 1.0 in 16.16 fixed point.
  elst.insert(8, testing::field(4, movie_timescale / 2) + testing::field(4, 0xffffffff) + testing::field(4, 0x10000));
}

TEST(Mp4Index, GivesFfprobesPacketsForLayoutsBuiltBoxByBox) {
  const std::pair<const char*, void (*)(std::vector<TestBox>&)> cases[] = {
      {"stz2 with 16-bit sizes", sizes_in_stz2<16>},
      {"an empty edit delays the start", empty_edit_first},
  };
  TempDir dir;
  make_moov_last(dir / "original.mp4");
  for (const auto& [name, edit] : cases) {
    SCOPED_TRACE(name);
    // The original is parsed afresh for each case, so one edit never builds on another.
    auto boxes = testing::parse_boxes(testing::read_file(dir / "original.mp4"));
    edit(boxes);
    const std::string bytes = testing::serialize(boxes);  // moov last: the media keeps its place
    const fs::path file = dir / "built.mp4";
    testing::write_file(file, bytes);

    MemorySource memory(bytes);
    auto frames = read_mp4_index(memory, "memory");
    ASSERT_TRUE(frames) << frames.error().display();
    ASSERT_TRUE(frames->has_value());
    ASSERT_EQ((*frames)->size(), 50u);
    // The index came from memory and ffprobe reads the file, but both hold the same bytes.
    expect_frames_as_ffprobe(**frames, file);
  }
}

// Frame sizes do not fit 4 or 8 bits, so the fields hold squeezed sizes; the
// packets then no longer match their data, so the measure is the index's own
// reading of the same file with `stsz`.
TEST(Mp4Index, ReadsFourAndEightBitStz2Fields) {
  TempDir dir;
  make_moov_last(dir / "original.mp4");
  const std::string original = testing::read_file(dir / "original.mp4");
  MemorySource original_source(original);
  auto expected = read_mp4_index(original_source, "original");
  ASSERT_TRUE(expected && expected->has_value());
  const std::pair<int, void (*)(std::vector<TestBox>&)> cases[] = {{4, sizes_in_stz2<4>}, {8, sizes_in_stz2<8>}};
  for (const auto& [bits, edit] : cases) {
    SCOPED_TRACE(bits);
    auto boxes = testing::parse_boxes(original);
    edit(boxes);
    const std::string bytes = testing::serialize(boxes);
    MemorySource memory(bytes);
    auto frames = read_mp4_index(memory, "memory");
    ASSERT_TRUE(frames) << frames.error().display();
    ASSERT_TRUE(frames->has_value());
    ASSERT_EQ((*frames)->size(), (*expected)->size());
    // No sorting is needed here. Both lists come from the same reader and the timing boxes are
    // untouched, so the frames must agree place by place and the times exactly.
    for (std::size_t i = 0; i < (*frames)->size(); ++i) {
      const VideoFrame& ours = (**frames)[i];
      const VideoFrame& theirs = (**expected)[i];
      EXPECT_EQ(ours.time, theirs.time);
      // The expected size goes through the same function that filled the fields, so a mix-up of
      // the two halves of a byte shows wherever neighbouring sizes differ.
      EXPECT_EQ(ours.size, squeezed(theirs.size, bits)) << "frame " << i;
      EXPECT_EQ(ours.key, theirs.key);
    }
  }
}

TEST(Mp4Index, LeavesOtherFormatsAndSoundOnlyFilesToFfprobe) {
  TempDir dir;
  const fs::path matroska = dir / "video.mkv";
  make_media(matroska, {kPicture, {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"}});
  const std::string matroska_bytes = testing::read_file(matroska);
  MemorySource memory(matroska_bytes);
  // The reader has three outcomes: an error, frames, or success without a value. A foreign format
  // has to give the last, since an error would make a good file unreadable.
  auto none = read_mp4_index(memory, "video.mkv");
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_FALSE(none->has_value());
#ifndef _WIN32  // the Windows tools read mov and mp4 files only
  auto frames = read_video_frames(matroska);
  ASSERT_TRUE(frames) << frames.error().display();
  EXPECT_EQ(frames->size(), 50u);
#endif

  const fs::path sound = dir / "sound.mp4";
  make_media(sound, {kSound, {"-c:a", "aac"}});
  const std::string sound_bytes = testing::read_file(sound);
  MemorySource sound_memory(sound_bytes);
  auto no_video = read_mp4_index(sound_memory, "sound.mp4");
  ASSERT_TRUE(no_video) << no_video.error().display();
  // The boxes are all in order here, but without a video track there is nothing to list, and that
  // is no error either.
  EXPECT_FALSE(no_video->has_value());
}

TEST(Mp4Index, DamagedIndexIsAnErrorThatNamesTheFile) {
  TempDir dir;
  make_moov_last(dir / "last.mp4");
  make_media(dir / "first.mp4", {kPicture, {"-c:v", "libx264", "-preset", "ultrafast", "-movflags", "+faststart"}});
  make_media(dir / "fragmented.mp4", {kPicture, {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-movflags",
                                                 "frag_keyframe+empty_moov"}});
  const std::string last = testing::read_file(dir / "last.mp4");
  const std::string first = testing::read_file(dir / "first.mp4");
  const std::string fragmented = testing::read_file(dir / "fragmented.mp4");

  // Returns the payload by reference, so that the edits below change the tree itself.
  auto stbl_box = [](std::vector<TestBox>& boxes, std::string_view type) -> std::string& {
    return testing::find_box(boxes, {"moov", "trak", "mdia", "minf", "stbl", type}).payload;
  };
  struct Case {
    const char* name;
    const std::string* original;
    // May be empty: the truncation cases leave the boxes as they are and only take bytes off the
    // end.
    std::function<void(std::vector<TestBox>&)> edit;
    std::size_t cut = 0;  ///< bytes taken off the end
    const char* says;
  };
  // Each case damages one thing. In these full boxes byte 0 holds version and flags and byte 4
  // usually a count, so byte 8 of stts, ctts and stss is the first field of the first entry. The
  // two cuts use different originals because they hit whichever box is last: moov in one, mdat in
  // the other.
  const Case cases[] = {
      {"stsz count larger than its box", &last,
       [&](auto& boxes) { testing::set_field(stbl_box(boxes, "stsz"), 8, 4, 1'000'000'000); }, 0, "stsz lists 1000000000"},
      {"stts sum differs from the sample count", &last,
       [&](auto& boxes) {
         std::string& stts = stbl_box(boxes, "stts");
         // Adding one to the first run of samples makes the durations cover 51 samples while stsz
         // still lists 50.
         testing::set_field(stts, 8, 4, testing::get_field(stts, 8, 4) + 1);
       },
       0, "stts times 51 samples, but there are 50"},
      {"ctts covering too many samples", &last,
       [&](auto& boxes) { testing::set_field(stbl_box(boxes, "ctts"), 8, 4, 4'000'000'000); }, 0, "ctts covers more"},
      {"stss naming a sample past the end", &last,
       [&](auto& boxes) { testing::set_field(stbl_box(boxes, "stss"), 8, 4, 51); }, 0, "stss names sample 51 of 50"},
      {"timescale of 0", &last,
       [](auto& boxes) { testing::set_field(testing::find_box(boxes, {"moov", "trak", "mdia", "mdhd"}).payload, 12, 4, 0); },
       0, "timescale of 0"},
      {"truncated moov", &last, nullptr, 100, "moov box at offset"},
      {"box size past the end of the file", &first, nullptr, 1000, "mdat box at offset"},
      {"trun count larger than its box", &fragmented,
       [](auto& boxes) { testing::set_field(testing::find_box(boxes, {"moof", "traf", "trun"}).payload, 4, 4, 70'000); }, 0,
       "trun lists 70000 samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = *c.original;
    // Only the edited cases go through parsing and serializing, which renews the outer sizes. The
    // damage is then confined to the field that was changed.
    if (c.edit) {
      auto boxes = testing::parse_boxes(bytes);
      c.edit(boxes);
      bytes = testing::serialize(boxes);
    }
    bytes.resize(bytes.size() - c.cut);
    const fs::path file = dir / "damaged.mp4";
    testing::write_file(file, bytes);
    auto frames = read_video_frames(file);
    ASSERT_FALSE(frames) << "read " << frames->size() << " frames";
    // The prefix shows that the failure came from reading the index. Damage must end there, not be
    // passed over as if the file had no index.
    EXPECT_TRUE(frames.error().display().starts_with("index of " + path_text(file) + ": "))
        << frames.error().display();
    EXPECT_NE(frames.error().display().find(c.says), std::string::npos) << frames.error().display();
  }
}

TEST(PacketList, ReadsTimesSizesAndKeyFlags) {
  // One text covers both line endings, an empty line, a missing last newline and a packet without
  // a time. That packet is dropped, so four packets give three frames, still in the order of the
  // text. A negative time is valid and kept.
  auto frames = parse_packet_list("0.040000,1200,K__\r\nN/A,300,___\n\n0.080000,512,___\n-0.040000,7,_D_");
  ASSERT_TRUE(frames) << frames.error().display();
  ASSERT_EQ(frames->size(), 3u);
  EXPECT_DOUBLE_EQ((*frames)[0].time, 0.04);
  EXPECT_EQ((*frames)[0].size, 1200u);
  EXPECT_TRUE((*frames)[0].key);
  EXPECT_FALSE((*frames)[1].key);
  EXPECT_DOUBLE_EQ((*frames)[2].time, -0.04);

  for (const char* bad : {"0.04,12", "0.04,twelve,K__", "soon,12,K__", "0.04,12x,K__"}) {
    auto error = parse_packet_list(std::string("0.0,1,K__\n") + bad + "\n");
    ASSERT_FALSE(error) << bad;
    EXPECT_NE(error.error().display().find("packet list line 2"), std::string::npos) << error.error().display();
  }
}

}  // namespace
}  // namespace tarnwick
