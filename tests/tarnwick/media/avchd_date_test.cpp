// The camcorder's MDPM date and the other SEI facts the frame index reads,
// from SEI NAL units built byte by byte: escaped, with sizes past 255, behind
// other user data, cut short, and with digits that make no date.
#include "tarnwick/media/avchd_date.h"

#include <gtest/gtest.h>

#include "support/avchd_maker.h"

namespace tarnwick {
namespace {

using namespace std::chrono;
using testing::SeiMessage;

const std::string kUuid("\x17\xee\x8c\x60\xf8\x4d\x11\xd9\x8c\xd6\x08\x00\x20\x0c\x9a\x66", 16);

/// An MDPM payload holding `entries`, each a tag and four bytes.
std::string mdpm(const std::vector<std::string>& entries) {
  std::string payload = kUuid + "MDPM" + static_cast<char>(entries.size());
  for (const std::string& entry : entries) payload += entry;
  return payload;
}

std::string entry(unsigned char tag, unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  return {static_cast<char>(tag), static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
          static_cast<char>(d)};
}

/// The SEI facts of a NAL unit written with its start code.
SeiFacts read(const std::string& nal) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(nal.data());
  return read_h264_sei(std::span(bytes + 4, nal.size() - 4));
}

LocalInstant at(int y, unsigned m, unsigned d, int hour, int minute, int second) {
  return local_days(year{y} / m / d) + hours(hour) + minutes(minute) + seconds(second);
}

TEST(MdpmZone, GivesTheOffsetItsBitsSet) {
  struct Case {
    unsigned char zone;
    std::optional<int> offset;  ///< minutes
  };
  const Case cases[] = {
      {0x68, -240},         // west, 4 hours, daylight time: the hours already count it
      {0x28, -240},         // the same without daylight time
      {0x0a, 300},          // east, 5 hours
      {0x0b, 330},          // and a half
      {0x00, 0},            // UTC is a zone set
      {0x8a, 300},          // bit 7 is unused
      {0x1c, 14 * 60},      // the zones' ends
      {0x38, -12 * 60},
      {0x1e, std::nullopt},  // 15 hours: no zone set
      {0xff, std::nullopt},
      {0x1d, std::nullopt},  // +14:30 and -13:00 are no zones
      {0x3a, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.zone));
    const auto offset = mdpm_zone_offset(c.zone);
    ASSERT_EQ(offset.has_value(), c.offset.has_value());
    if (offset) {
      EXPECT_EQ(offset->count(), *c.offset);
    }
  }
}

TEST(H264Sei, ReadsTheFirstMdpmDate) {
  const std::string date = entry(0x18, 0x0a, 0x20, 0x24, 0x06);
  const std::string time = entry(0x19, 0x14, 0x19, 0x05, 0x00);
  const std::string x264 = std::string("\xdc\x45\xe9\xbd\xe6\xd9\x48\xb7\x96\x2c\xd8\x20\xd9\x23\xee\xef", 16) +
                           "x264 - core 164 - H.264/MPEG-4 AVC codec";
  std::vector<std::string> many(60, entry(0x7f, 0xff, 0xff, 0xff, 0xff));
  many.push_back(date);
  many.push_back(time);
  struct Case {
    const char* name;
    std::string nal;
    bool has_date;
    std::optional<LocalInstant> reading;
    std::optional<int> offset;
    bool recovery_point = false;
  };
  const LocalInstant june = at(2024, 6, 14, 19, 5, 0);
  const Case cases[] = {
      // Written out byte by byte: the zeros of the time code are escaped (00 00 03 00 00).
      {"escaped, as a camcorder writes it",
       std::string("\x00\x00\x00\x01\x06\x05\x24", 7) + kUuid +
           std::string("MDPM\x03\x13\x00\x00\x03\x00\x00\x18\x0a\x20\x24\x06\x19\x14\x19\x05\x00\x80", 22),
       true, june, 300},
      {"made by the test helper", testing::sei_nal({{5, testing::mdpm_payload("2024-06-14 19:05:00", 0x68)}}), true,
       june, -240},
      {"behind x264's own user data and a recovery point",
       testing::sei_nal({{5, x264}, {6, "\x80"}, {5, mdpm({date, time})}}), true, june, 300, true},
      {"a size of 0xFF and more", testing::sei_nal({{5, mdpm(many)}}), true, june, 300},
      {"no zone set", testing::sei_nal({{5, mdpm({entry(0x18, 0xff, 0x20, 0x24, 0x06), time})}}), true, june,
       std::nullopt},
      {"the first MDPM with both tags counts",
       testing::sei_nal(
           {{5, mdpm({time})}, {5, mdpm({date, time})}, {5, mdpm({entry(0x18, 0, 0x19, 0x99, 0x12), time})}}),
       true, june, 300},
      {"a digit past 9", testing::sei_nal({{5, mdpm({entry(0x18, 0x0a, 0x20, 0x24, 0x1a), time})}}), true,
       std::nullopt, std::nullopt},
      {"30 February", testing::sei_nal({{5, mdpm({entry(0x18, 0x0a, 0x20, 0x24, 0x02), entry(0x19, 0x30, 0, 0, 0)})}}),
       true, std::nullopt, std::nullopt},
      {"hour 24", testing::sei_nal({{5, mdpm({date, entry(0x19, 0x14, 0x24, 0, 0)})}}), true, std::nullopt,
       std::nullopt},
      {"no time tag", testing::sei_nal({{5, mdpm({date})}}), false, std::nullopt, std::nullopt},
      {"x264's user data alone", testing::sei_nal({{5, x264}}), false, std::nullopt, std::nullopt},
      {"a recovery point alone", testing::sei_nal({{6, "\x80"}}), false, std::nullopt, std::nullopt, true},
      {"more entries counted than the message holds",
       testing::sei_nal({{5, kUuid + "MDPM\x09" + date + time}}), true, june, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SeiFacts facts = read(c.nal);
    EXPECT_EQ(facts.has_mdpm_date, c.has_date);
    EXPECT_EQ(facts.recovery_point, c.recovery_point);
    ASSERT_EQ(facts.camera_date.has_value(), c.reading.has_value());
    if (!facts.camera_date) continue;
    EXPECT_EQ(facts.camera_date->reading, *c.reading);
    EXPECT_EQ(facts.camera_date->utc_offset, c.offset ? std::optional(minutes(*c.offset)) : std::nullopt);
  }
}

TEST(H264Sei, StopsCleanlyWhereTheUnitIsCutShort) {
  const std::string nal = testing::sei_nal({{5, testing::mdpm_payload("2024-06-14 19:05:00", 0x68)}});
  for (std::size_t length = 4; length < nal.size() - 1; ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(read(nal.substr(0, length)).camera_date.has_value());
  }
  EXPECT_TRUE(read(nal).camera_date.has_value());
}

}  // namespace
}  // namespace tarnwick
