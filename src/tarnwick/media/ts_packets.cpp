/*
 * Takes a transport stream apart step by step: the packet layout from the first bytes, a program
 * from a PAT section, its streams from a PMT section, then PES headers and the first picture in a
 * frame's bytes. SectionGatherer::feed joins payloads into the sections that read_pat and read_pmt
 * parse, and read_pmt needs the program number read_pat found. An empty optional means there is
 * nothing to use yet, while an error means damaged bytes. Only the gatherer keeps state between
 * calls; find_picture leaves its progress in the caller's `scanned`.
 */
#include "tarnwick/media/ts_packets.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace tarnwick {

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::size_t kMaxSectionLength = 1021;

std::unexpected<Error> damaged(std::string message) { return std::unexpected(Error::text(std::move(message))); }

std::optional<VideoCodec> video_codec(unsigned stream_type) {
  switch (stream_type) {
    case 0x1b: return VideoCodec::H264;
    case 0x24: return VideoCodec::Hevc;
    case 0x01:
    case 0x02: return VideoCodec::Mpeg2;
    default: return std::nullopt;
  }
}

/// Subtitle and menu streams of Blu-ray and AVCHD, which ffmpeg's start time leaves aside.
bool is_subtitle(unsigned stream_type) { return stream_type >= 0x90 && stream_type <= 0x92; }

// The low 5 bits of one byte and all of the next: e1 00 gives 0x100. The caller must have checked
// that both bytes exist.
unsigned pid_at(Bytes bytes, std::size_t at) { return ((bytes[at] & 0x1fu) << 8) | bytes[at + 1]; }

unsigned twelve_bits_at(Bytes bytes, std::size_t at) { return ((bytes[at] & 0x0fu) << 8) | bytes[at + 1]; }

// The 33 bits lie in five bytes as 3, 8, 7, 8 and 7 bits, with marker bits between that the shifts
// drop. 21 00 05 bf 21 gives 65536 + 24448 + 16 = 90000, one second of the 90 kHz clock.
std::uint64_t pts_at(const unsigned char* field) {
  return (std::uint64_t{(field[0] >> 1) & 0x07u} << 30) | (std::uint64_t{field[1]} << 22) |
         (std::uint64_t{field[2]} >> 1 << 15) | (std::uint64_t{field[3]} << 7) | (field[4] >> 1);
}

}  // namespace

std::optional<TsLayout> detect_ts_layout(ByteSource& source) {
  std::array<unsigned char, 5 * 192> start{};
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), start.size()));
  if (length < kTsPacketSize || !source.read(0, std::span(start).first(length))) return std::nullopt;
  for (const TsLayout layout : {TsLayout{188, 0}, TsLayout{192, 4}}) {
    std::size_t packets = 0;
    bool synced = true;
    for (std::size_t at = 0; at + layout.stride <= length; at += layout.stride, ++packets) {
      synced = synced && start[at + layout.sync_at] == kTsSync;
    }
    // A file of 188 bytes holds no whole stride of 192, so without the count that layout would
    // pass with nothing tested.
    if (packets > 0 && synced) return layout;
  }
  return std::nullopt;
}

Result<std::optional<Bytes>> SectionGatherer::feed(Bytes payload, bool unit_start) {
  if (unit_start) {
    gathering_ = false;
    // The first byte counts the bytes of an older section's tail that come before the new section.
    // A count reaching past the payload leaves no start to gather from.
    if (payload.empty() || payload[0] >= payload.size()) return std::nullopt;
    bytes_.assign(payload.begin() + 1 + payload[0], payload.end());
    gathering_ = true;
  } else if (gathering_) {
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  }
  // The length field ends with the third byte, so nothing can be judged before that.
  if (!gathering_ || bytes_.size() < 3) return std::nullopt;
  if (bytes_[0] == 0xff) {  // stuffing: no section follows
    gathering_ = false;
    return std::nullopt;
  }
  const std::size_t length = twelve_bits_at(bytes_, 1);
  if (length > kMaxSectionLength) {
    gathering_ = false;
    return damaged(
        fmt::format("a section claims {} bytes, more than the {} a section holds", length, kMaxSectionLength));
  }
  if (bytes_.size() < 3 + length) return std::nullopt;
  // Gathering stops but bytes_ stays, because the returned span points into it. Later payloads are
  // ignored until one starts a unit.
  gathering_ = false;
  return Bytes(bytes_).first(3 + length);
}

Result<std::optional<TsProgram>> read_pat(Bytes section) {
  // Table id, section syntax, and the header and CRC around the list.
  if (section.size() < 12 || section[0] != 0x00 || (section[1] & 0x80) == 0) {
    return damaged(fmt::format("a PAT section of {} bytes with table id {}", section.size(), section[0]));
  }
  if ((section[5] & 0x01) == 0) return std::nullopt;
  // Entries of 4 bytes run from byte 8 to the 4-byte CRC. A section of 16 bytes has one entry, at
  // 8; the size check above keeps the subtraction from wrapping.
  for (std::size_t at = 8; at + 4 <= section.size() - 4; at += 4) {
    const unsigned number = (unsigned{section[at]} << 8) | section[at + 1];
    if (number != 0) return TsProgram{number, pid_at(section, at + 2)};  // program 0 names the network PID
  }
  return std::nullopt;
}

Result<std::optional<ProgramMap>> read_pmt(Bytes section, unsigned program) {
  if (section.size() < 16 || section[0] != 0x02 || (section[1] & 0x80) == 0) {
    return damaged(fmt::format("a PMT section of {} bytes with table id {}", section.size(), section[0]));
  }
  const unsigned number = (unsigned{section[3]} << 8) | section[4];
  if (number != program || (section[5] & 0x01) == 0) return std::nullopt;
  const std::size_t end = section.size() - 4;  // before the CRC
  // The program's own descriptors, whose length stands at byte 10, come before the stream list.
  std::size_t at = 12 + twelve_bits_at(section, 10);
  ProgramMap map;
  while (at + 5 <= end) {
    const unsigned type = section[at];
    const unsigned pid = pid_at(section, at + 1);
    at += 5 + twelve_bits_at(section, at + 3);
    // An entry whose descriptors run past the end is not taken, and the check after the loop then
    // reports the damage.
    if (at > end) break;
    if (!map.video_pid && video_codec(type)) {
      map.video_pid = pid;
      map.codec = *video_codec(type);
    } else if (!is_subtitle(type)) {
      map.timed_pids.push_back(pid);
    }
  }
  if (at != end) {
    return damaged(fmt::format("a PMT whose stream list does not end where its section of {} bytes does",
                               section.size()));
  }
  return map;
}

PesHeader read_pes_header(Bytes bytes) {
  PesHeader header;
  if (bytes.size() < 6) return header;
  // A size other than 0 tells the caller that waiting for more bytes would not help.
  if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1) return {6, false, std::nullopt, 0};
  const unsigned stream_id = bytes[3];
  const std::uint64_t length = (std::uint64_t{bytes[4]} << 8) | bytes[5];
  // Stream maps, padding, private stream 2 and the like have no optional header.
  static constexpr std::array<unsigned, 8> kBare = {0xbc, 0xbe, 0xbf, 0xf0, 0xf1, 0xf2, 0xf8, 0xff};
  if (std::ranges::find(kBare, stream_id) != kBare.end()) {
    header.size = 6;
  } else {
    if (bytes.size() < 9 || bytes.size() < 9u + bytes[8]) return header;
    header.size = 9u + bytes[8];
    // The top bit of byte 7 announces a time stamp, which needs 5 bytes of the optional header.
    if ((bytes[7] & 0x80) != 0 && bytes[8] >= 5) header.pts = pts_at(&bytes[9]);
  }
  // The length counts from byte 6: with length 100 and a header of 14 bytes, 92 are left for the
  // payload. A length of 0 sets no limit, and a header longer than the packet gives 0 rather than
  // a wrapped number.
  if (length != 0) header.payload_limit = length + 6 > header.size ? length + 6 - header.size : 0;
  return header;
}

std::optional<Picture> find_picture(VideoCodec codec, Bytes head, std::size_t& scanned) {
  for (std::size_t i = scanned; i + 3 < head.size(); ++i) {
    // A four-byte start code is found at its second zero, so `at` leaves the first zero out.
    if (head[i + 2] != 1 || head[i + 1] != 0 || head[i] != 0) continue;
    const unsigned code = head[i + 3];
    if (codec == VideoCodec::H264) {
      const unsigned type = code & 0x1f;  // slices 1 to 5, 5 the IDR ones
      if (type >= 1 && type <= 5) return Picture{i, type == 5};
    } else if (codec == VideoCodec::Hevc) {
      const unsigned type = (code >> 1) & 0x3f;  // pictures 0 to 31, 16 to 23 the IRAP ones
      if (type <= 31) return Picture{i, type >= 16 && type <= 23};
    } else if (code == 0x00) {  // an MPEG-2 picture: its coding type follows the temporal reference
      if (i + 5 >= head.size()) {
        // The search comes back to this start code once the byte with the coding type has arrived.
        scanned = i;
        return std::nullopt;
      }
      return Picture{i, ((head[i + 5] >> 3) & 0x07) == 1};
    }
  }
  // The last three bytes are searched again next time, since a start code and its type byte may
  // straddle the end: after 10 bytes the search resumes at 7. So `head` must grow from the same
  // first byte between calls.
  scanned = std::max(scanned, head.size() >= 3 ? head.size() - 3 : 0);
  return std::nullopt;
}

}  // namespace tarnwick
