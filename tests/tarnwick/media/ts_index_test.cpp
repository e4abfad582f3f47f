// The transport stream reader against ffprobe's packet list on files the
// real ffmpeg writes (AVCHD-like H.264 with B-frames and AC-3 or LPCM sound in
// 192-byte packets, HEVC and MPEG-2 in 188-byte ones, time stamps across the
// 33-bit wrap, a file of several read blocks), the camera date they carry, and
// damaged streams, which give an error that names them or what can still be
// read.
#include "tarnwick/media/ts_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "support/avchd_maker.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::AvchdParams;
using testing::TempDir;

TsIndex index_of(ByteSource& source, std::string_view name) {
  auto index = read_ts_index(source, name);
  EXPECT_TRUE(index) << index.error().display();
  return index ? std::move(*index) : TsIndex{};
}

TsIndex index_of(const fs::path& file) {
  auto source = FileSource::open(file);
  EXPECT_TRUE(source) << source.error().display();
  if (!source) return {};
  return index_of(*source, path_text(file));
}

double format_start_time(const fs::path& file) {
  const std::string start = testing::run_tool(path_text(find_ffprobe()), {"-v", "error", "-show_entries",
                                                                          "format=start_time", "-of", "csv=p=0",
                                                                          path_text(file)});
  return start.empty() ? NAN : std::stod(start);
}

TEST(TsIndex, GivesFfprobesPacketsTimedFromTheStartTime) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::size_t frames;
    /// ffmpeg 5.1's HEVC parser counts the first zero of a frame's four-byte
    /// start code with the frame before, so ffprobe's first frame is a byte
    /// longer than its PES payload and its last a byte shorter.
    bool start_code_zero_moves = false;
    /// The file must be at least this long: the reader takes 1 MiB at a
    /// time, which no whole number of packets fills, so a longer file has
    /// packets and frames across its blocks' ends.
    std::uintmax_t at_least_bytes = 0;
  };
  const std::vector<std::string> picture = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "testsrc2=size=160x120:rate=25", "-t", "2"};
  auto encoded = [&](std::vector<std::string> codec) {
    return [=](const fs::path& file) {
      std::vector<std::string> args = picture;
      args.insert(args.end(), codec.begin(), codec.end());
      testing::encode_with_ffmpeg(file, args);
    };
  };
  auto avchd = [](AvchdParams params) { return [=](const fs::path& file) { testing::make_avchd(file, params); }; };
  const Case cases[] = {
      {"AVCHD, AC-3.MTS", avchd({.audio_codec = "ac3"}), 50},
      {"AVCHD, LPCM, 50 frames a second.m2ts", avchd({.rate = 50, .b_frames = 3, .audio_codec = "pcm_bluray"}), 100},
      {"AVCHD, LPCM, across read blocks.MTS",
       avchd({.seconds = 12.0, .size = "320x240", .audio_codec = "pcm_bluray"}), 300, false, std::uintmax_t{3} << 20},
      {"188-byte packets, no sound.ts", avchd({.packet_size = 188}), 50},
      // Starts 1.3 s before the wrap (ffmpeg adds 1.4 s), so ffprobe gives the first frames negative times.
      {"time stamps across the wrap.MTS", avchd({.seconds = 4.0, .audio_codec = "ac3", .ts_offset = 95441.0}), 100},
      {"hevc.ts", encoded({"-c:v", "libx265", "-x265-params", "log-level=error:keyint=12:bframes=2", "-f", "mpegts"}),
       50, true},
      {"mpeg-2.ts", encoded({"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-f", "mpegts"}), 50},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    c.make(file);
    EXPECT_GE(fs::file_size(file), c.at_least_bytes);
    const TsIndex index = index_of(file);
    auto probed = probe_video_frames(file);
    ASSERT_TRUE(probed) << probed.error().display();
    const double start = format_start_time(file);
    ASSERT_EQ(index.frames.size(), c.frames);
    ASSERT_EQ(probed->size(), c.frames);
    int keys = 0;
    for (std::size_t i = 0; i < c.frames; ++i) {
      SCOPED_TRACE(i);
      // ffprobe prints six decimals of each.
      EXPECT_NEAR(index.frames[i].time, (*probed)[i].time - start, 2.0e-6);
      const int moved = c.start_code_zero_moves ? int{i + 1 < c.frames} - int{i > 0} : 0;
      EXPECT_EQ(static_cast<std::int64_t>(index.frames[i].size) + moved, static_cast<std::int64_t>((*probed)[i].size));
      EXPECT_EQ(index.frames[i].key, (*probed)[i].key);
      keys += index.frames[i].key;
    }
    EXPECT_GT(keys, 1);
    EXPECT_LT(keys, static_cast<int>(c.frames) / 2);
    // The frames a recording is searched with are these, not ffprobe's.
    auto read = read_video_frames(file);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_EQ(read->size(), c.frames);
    for (std::size_t i = 0; i < c.frames; ++i) {
      EXPECT_EQ((*read)[i].time, index.frames[i].time);
      EXPECT_EQ((*read)[i].size, index.frames[i].size);
    }
  }
}

/// A source that counts the bytes read from it.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  std::uint64_t size() const override { return inner_.size(); }
  Result<void> read(std::uint64_t offset, std::span<unsigned char> out) override {
    bytes_read += out.size();
    return inner_.read(offset, out);
  }
  std::uint64_t bytes_read = 0;

 private:
  ByteSource& inner_;
};

TEST(TsIndex, ReadsTheCameraDateOfTheFirstFrames) {
  struct Case {
    const char* name;
    AvchdParams params;
    std::optional<CameraDate> date;
  };
  const LocalInstant june = local_days(year{2024} / 6 / 14) + hours(19) + minutes(5);
  const Case cases[] = {
      {"US Eastern in summer", {}, CameraDate{june, minutes(-240)}},
      {"no zone set, first frame only", {.zone = 0xff, .date_in_key_frames = false}, CameraDate{june, std::nullopt}},
      {"India, 188-byte packets", {.date = "2023-12-31 23:59:59", .zone = 0x0b, .packet_size = 188},
       CameraDate{local_days(year{2023} / 12 / 31) + hours(23) + minutes(59) + seconds(59), minutes(330)}},
      {"no date, only x264's own SEI", {.date = ""}, std::nullopt},
      {"digits that make no date", {.date = "2024-13-01 10:00:00"}, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (std::string(c.name) + ".MTS");
    AvchdParams params = c.params;
    params.seconds = 1.0;
    params.audio_codec = "ac3";
    testing::make_avchd(file, params);
    EXPECT_EQ(index_of(file).camera_date, c.date);
    auto source = FileSource::open(file);
    ASSERT_TRUE(source) << source.error().display();
    auto date = read_ts_camera_date(*source, "a.MTS");
    ASSERT_TRUE(date) << date.error().display();
    EXPECT_EQ(*date, c.date);
  }

  // From hours of video the date alone takes one small block from the start.
  const fs::path file = dir / "long.MTS";
  testing::make_avchd(file, {.seconds = 1.0});
  const std::string once = testing::read_file(file);
  ASSERT_FALSE(once.empty());
  std::string repeated;
  while (repeated.size() < (std::size_t{5} << 20)) repeated += once;
  MemorySource memory(repeated);
  CountingSource counted(memory);
  auto date = read_ts_camera_date(counted, "long.MTS");
  ASSERT_TRUE(date) << date.error().display();
  EXPECT_EQ(*date, (CameraDate{june, minutes(-240)}));
  EXPECT_LT(counted.bytes_read, std::uint64_t{600} << 10);
}

/// The packets of one PID in a stream held in memory, to damage.
void for_each_packet(std::string& stream, std::size_t stride, unsigned pid,
                     const std::function<void(unsigned char*)>& damage) {
  for (std::size_t at = stride - 188; at + 188 <= stream.size(); at += stride) {
    auto* packet = reinterpret_cast<unsigned char*>(stream.data() + at);
    if ((((packet[1] & 0x1fu) << 8) | packet[2]) == pid) damage(packet);
  }
}

TEST(TsIndex, RefusesOrReadsPartlyWhatIsDamaged) {
  TempDir dir;
  const fs::path file = dir / "00001.MTS";
  testing::make_avchd(file, {.audio_codec = "ac3"});
  const std::string whole = testing::read_file(file);
  MemorySource whole_source(whole);
  const TsIndex full = index_of(whole_source, "00001.MTS");
  ASSERT_EQ(full.frames.size(), 50u);
  // The PMT's and the video's PIDs as ffmpeg numbers them in 192-byte packets, as Blu-ray does.
  constexpr unsigned kPmt = 0x100, kVideo = 0x1011;

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string error;     ///< what the error says; empty: the frames are read
    std::size_t lost = 0;  ///< frames the damage takes or changes, at most
    bool exact = false;    ///< exactly that many
  };
  // Two packets in the middle of a frame, whose loss makes it 184 bytes shorter.
  std::size_t middle = whole.size() / 2 / 192 * 192;
  auto inside_frame = [&](std::size_t at) {
    const auto* packet = reinterpret_cast<const unsigned char*>(whole.data() + at + 4);
    return (((packet[1] & 0x1fu) << 8) | packet[2]) == kVideo && (packet[1] & 0x40) == 0;
  };
  while (!inside_frame(middle) || !inside_frame(middle + 192)) middle += 192;
  const Case cases[] = {
      {"the last packet cut short", [](std::string& s) { s.resize(s.size() - 100); }, "", 1},
      {"bytes that are no packets in the middle", [&](std::string& s) { s.insert(middle + 77, 333, '\x47'); }, "", 1,
       true},
      {"a sync byte lost in the middle", [&](std::string& s) { s[middle + 4] = 0; }, "", 1, true},
      {"no packets at all", [](std::string& s) { s.assign(4096, '\x5a'); },
       "transport stream 00001.MTS: not one: no sync byte 0x47 at every 188 or 192 bytes from the start"},
      {"a wrong first sync byte", [](std::string& s) { s[4] = 0x48; }, "not one"},
      {"too short for a packet", [](std::string& s) { s.resize(150); }, "not one"},
      {"every PAT's section claiming 4095 bytes",
       [](std::string& s) {
         for_each_packet(s, 192, 0, [](unsigned char* p) { p[6] |= 0x0f, p[7] = 0xff; });
       },
       "no program association table (PAT) with a program (one was damaged: a section claims 4095 bytes"},
      {"every PAT's section running past the stream's end",
       [](std::string& s) {
         for_each_packet(s, 192, 0, [](unsigned char* p) { p[6] = (p[6] & 0xf0) | 0x03, p[7] = 0xf0; });
       },
       "no program association table (PAT) with a program"},
      {"every PMT's program information running past its section",
       [](std::string& s) { for_each_packet(s, 192, kPmt, [](unsigned char* p) { p[15] |= 0x03, p[16] = 0xff; }); },
       "no program map table (PMT) for program 1 on PID 256 (one was damaged: a PMT whose stream list"},
      {"the PMT listing no video",
       [](std::string& s) {
         for_each_packet(s, 192, kPmt, [](unsigned char* p) {
           unsigned char* stream = p + 17 + (((p[15] & 0x0fu) << 8) | p[16]);
           if (stream[0] == 0x1b) stream[0] = 0x06;
         });
       },
       "program 1 has no H.264, HEVC or MPEG-2 video"},
      {"every video PES without its start code",
       [](std::string& s) {
         for_each_packet(s, 192, kVideo, [](unsigned char* p) {
           if ((p[1] & 0x40) != 0) p[4 + ((p[3] & 0x20) != 0 ? p[4] + 1 : 0)] = 0xff;
         });
       },
       "", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = whole;
    c.damage(damaged);
    MemorySource source(damaged);
    auto index = read_ts_index(source, "00001.MTS");
    if (!c.error.empty()) {
      ASSERT_FALSE(index);
      EXPECT_TRUE(index.error().display().starts_with("transport stream 00001.MTS: ")) << index.error().display();
      EXPECT_NE(index.error().display().find(c.error), std::string::npos) << index.error().display();
      continue;
    }
    ASSERT_TRUE(index) << index.error().display();
    EXPECT_EQ(is_transport_stream(source), damaged.size() >= 192);
    ASSERT_GE(index->frames.size() + c.lost, full.frames.size());
    ASSERT_LE(index->frames.size(), full.frames.size());
    // Every frame the damage did not touch is read as before.
    std::size_t same = 0;
    for (const VideoFrame& frame : index->frames) {
      EXPECT_TRUE(std::isfinite(frame.time));
      same += std::ranges::any_of(full.frames, [&](const VideoFrame& before) {
        return before.time == frame.time && before.size == frame.size && before.key == frame.key;
      });
    }
    EXPECT_GE(same + c.lost, full.frames.size());
    if (c.exact) {
      EXPECT_EQ(same + c.lost, full.frames.size());
    }
  }
}

TEST(TsIndex, TellsTransportStreamsFromOtherFiles) {
  TempDir dir;
  testing::make_video(dir / "a.mp4");
  const std::string head(192 * 3, '\0');
  std::string m2ts = head, ts = head;
  for (std::size_t i = 0; i < 3; ++i) m2ts[i * 192 + 4] = ts[i * 188] = 0x47;
  auto file = FileSource::open(dir / "a.mp4");
  ASSERT_TRUE(file);
  MemorySource m2ts_source(m2ts), ts_source(ts), empty("");
  EXPECT_FALSE(is_transport_stream(*file));
  EXPECT_TRUE(is_transport_stream(m2ts_source));
  EXPECT_TRUE(is_transport_stream(ts_source));
  EXPECT_FALSE(is_transport_stream(empty));
}

}  // namespace
}  // namespace tarnwick
