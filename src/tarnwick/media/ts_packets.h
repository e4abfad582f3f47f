// The syntax of MPEG transport streams that the frame index (ts_index) reads:
// the packet layouts, the PSI sections of the PAT and PMT gathered from
// packets, PES headers, and where the first picture of a video frame starts.
// Pure functions over bytes; every length is checked against what holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/media/mp4_boxes.h"

namespace tarnwick {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr unsigned char kTsSync = 0x47;

struct TsLayout {
  std::size_t stride = 0;   ///< 188, or 192 with a 4-byte time stamp first (AVCHD, Blu-ray)
  std::size_t sync_at = 0;  ///< where the sync byte lies in a stride
};

/// The layout whose sync byte stands at every stride of the source's first
/// (up to) five packets; nothing when neither does or it cannot be read.
std::optional<TsLayout> detect_ts_layout(ByteSource& source);

/// A PSI section gathered from the payloads of one PID's packets. A section is
/// kept from where a packet's pointer field puts its start; the tail of one
/// left unfinished there is dropped, as the tables are sent again and again.
class SectionGatherer {
 public:
  /// The section this payload completes (valid until the next call), nothing
  /// while it is incomplete, an error when its length is more than a section holds.
  Result<std::optional<std::span<const unsigned char>>> feed(std::span<const unsigned char> payload, bool unit_start);

 private:
  std::vector<unsigned char> bytes_;
  bool gathering_ = false;
};

struct TsProgram {
  unsigned number = 0;
  unsigned pmt_pid = 0;
};

/// The first program a PAT section lists; nothing when it lists none or is a
/// table yet to come into force, an error when it is damaged.
Result<std::optional<TsProgram>> read_pat(std::span<const unsigned char> section);

enum class VideoCodec { H264, Hevc, Mpeg2 };

struct ProgramMap {
  /// The first video stream of a kind the index reads; nothing when there is none.
  std::optional<unsigned> video_pid;
  VideoCodec codec = VideoCodec::H264;
  /// The other streams, less subtitles: those whose first time stamp may start the file.
  std::vector<unsigned> timed_pids;
};

/// The streams of `program` that a PMT section lists; nothing when the
/// section is another program's or a table yet to come into force, an error
/// when it is damaged.
Result<std::optional<ProgramMap>> read_pmt(std::span<const unsigned char> section, unsigned program);

inline constexpr std::uint64_t kNoPesLimit = UINT64_MAX;

/// What the start of a PES packet says.
struct PesHeader {
  std::size_t size = 0;  ///< of the header; 0 while more bytes are needed
  bool valid = true;     ///< false when no PES start code opens it
  std::optional<std::uint64_t> pts;
  std::uint64_t payload_limit = kNoPesLimit;  ///< what PES_packet_length leaves for the payload
};

PesHeader read_pes_header(std::span<const unsigned char> bytes);

/// Where a frame's first picture starts, and whether decoding can start there
/// as ffmpeg counts it: an H.264 IDR slice, an HEVC IRAP picture, an MPEG-2 I picture.
struct Picture {
  std::size_t at = 0;  ///< of its start code
  bool key = false;
};

/// The first picture in `head` (a frame's first bytes) from `scanned` on;
/// nothing until its start code and the bytes that tell its type are there.
/// `scanned` moves on past what has been searched.
std::optional<Picture> find_picture(VideoCodec codec, std::span<const unsigned char> head, std::size_t& scanned);

}  // namespace tarnwick
