#include "tarnwick/media/avchd_date.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarnwick {

namespace {

using namespace std::chrono;

constexpr std::array<unsigned char, 16> kMdpmUuid = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                                                     0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};
constexpr int kUserDataUnregistered = 5;
constexpr int kRecoveryPoint = 6;

/// The bytes of a NAL unit's payload with the emulation prevention bytes taken
/// out as they are read: the 03 of every 00 00 03 is dropped, so an encoder's
/// escaping never shifts the fields after it.
class RbspReader {
 public:
  explicit RbspReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  bool at_end() {
    skip_escape();
    return at_ == bytes_.size();
  }
  /// The next byte, or nothing at the end.
  std::optional<unsigned char> next() {
    skip_escape();
    if (at_ == bytes_.size()) return std::nullopt;
    const unsigned char byte = bytes_[at_++];
    zeros_ = byte == 0 ? zeros_ + 1 : 0;
    ++read_;
    return byte;
  }
  /// Payload bytes read so far, escapes not counted.
  std::uint64_t read_count() const { return read_; }
  /// Skips `count` bytes; false when fewer are left.
  bool skip(std::uint64_t count) {
    for (; count > 0; --count) {
      if (!next()) return false;
    }
    return true;
  }
  /// A payload type or size: 0xFF bytes each add 255, the first other byte ends it.
  std::optional<std::uint64_t> sei_number() {
    std::uint64_t value = 0;
    for (;;) {
      const auto byte = next();
      if (!byte) return std::nullopt;
      value += *byte;
      if (*byte != 0xff) return value;
    }
  }

 private:
  void skip_escape() {
    if (zeros_ >= 2 && at_ < bytes_.size() && bytes_[at_] == 0x03) {
      ++at_;
      zeros_ = 0;
    }
  }

  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
  int zeros_ = 0;
  std::uint64_t read_ = 0;
};

std::optional<int> bcd(unsigned char byte) {
  if ((byte >> 4) > 9 || (byte & 0x0f) > 9) return std::nullopt;
  return (byte >> 4) * 10 + (byte & 0x0f);
}

/// Tag 0x18: zone, year (two BCD bytes), month; tag 0x19: day, hour, minute, second.
std::optional<CameraDate> decode_date(const std::array<unsigned char, 4>& date,
                                      const std::array<unsigned char, 4>& time) {
  std::array<int, 7> fields{};
  const std::array<unsigned char, 7> coded = {date[1], date[2], date[3], time[0], time[1], time[2], time[3]};
  for (std::size_t i = 0; i < coded.size(); ++i) {
    const auto value = bcd(coded[i]);
    if (!value) return std::nullopt;
    fields[i] = *value;
  }
  const year_month_day day{year{fields[0] * 100 + fields[1]}, month{static_cast<unsigned>(fields[2])},
                           std::chrono::day{static_cast<unsigned>(fields[3])}};
  // Years a LocalInstant holds with room to spare; a camera writes none outside them.
  if (!day.ok() || day.year() < year{1900} || day.year() > year{2200}) return std::nullopt;
  if (fields[4] > 23 || fields[5] > 59 || fields[6] > 59) return std::nullopt;
  const LocalInstant reading = local_days(day) + hours(fields[4]) + minutes(fields[5]) + seconds(fields[6]);
  return CameraDate{reading, mdpm_zone_offset(date[0])};
}

/// The rest of a user data message after its UUID: "MDPM", a count, and that
/// many entries of a tag byte and four data bytes.
void read_mdpm(RbspReader& reader, std::uint64_t size, SeiFacts& facts) {
  if (size < 5) return;
  std::array<unsigned char, 4> magic{};
  for (auto& byte : magic) byte = reader.next().value_or(0);
  if (magic != std::array<unsigned char, 4>{'M', 'D', 'P', 'M'}) return;
  const std::uint64_t count = std::min<std::uint64_t>(reader.next().value_or(0), (size - 5) / 5);
  std::optional<std::array<unsigned char, 4>> date, time;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto tag = reader.next();
    if (!tag) return;
    std::array<unsigned char, 4> data{};
    for (auto& byte : data) {
      const auto next = reader.next();
      if (!next) return;
      byte = *next;
    }
    if (*tag == 0x18 && !date) date = data;
    if (*tag == 0x19 && !time) time = data;
  }
  if (!date || !time) return;
  facts.has_mdpm_date = true;
  facts.camera_date = decode_date(*date, *time);
}

}  // namespace

std::optional<std::chrono::minutes> mdpm_zone_offset(unsigned char zone) {
  const int hours = (zone >> 1) & 0x0f;
  if (hours == 0x0f) return std::nullopt;
  const int magnitude = hours * 60 + (zone & 0x01) * 30;
  const minutes offset{(zone & 0x20) != 0 ? -magnitude : magnitude};
  if (offset < minutes{-12 * 60} || offset > minutes{14 * 60}) return std::nullopt;
  return offset;
}

SeiFacts read_h264_sei(std::span<const unsigned char> nal) {
  SeiFacts facts;
  if (nal.empty()) return facts;
  RbspReader reader(nal.subspan(1));
  // Each message: type, size, payload; the NAL ends in its stop bit (0x80).
  for (;;) {
    const auto type = reader.sei_number();
    if (!type || (*type == 0x80 && reader.at_end())) break;
    const auto size = reader.sei_number();
    if (!size) break;
    const std::uint64_t end = reader.read_count() + *size;
    if (*type == kRecoveryPoint) facts.recovery_point = true;
    if (*type == kUserDataUnregistered && !facts.has_mdpm_date && *size >= kMdpmUuid.size()) {
      std::array<unsigned char, 16> uuid{};
      for (auto& byte : uuid) byte = reader.next().value_or(0);
      if (uuid == kMdpmUuid) read_mdpm(reader, *size - uuid.size(), facts);
    }
    if (reader.read_count() > end || !reader.skip(end - reader.read_count())) break;
  }
  return facts;
}

}  // namespace tarnwick
