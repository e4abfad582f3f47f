#include "tarnwick/recording_start.h"

#include <fmt/format.h>

namespace tarnwick {
namespace {

Error malformed(std::string_view text) {
  return Error::text(fmt::format(
      "'{}' is not a recording start: write YYYY-MM-DD HH:MM:SS[.fff], optionally ending in Z or +HH:MM/-HH:MM "
      "(e.g. \"2024-06-14 19:05:00\")",
      text));
}

}  // namespace

Result<GivenStart> parse_recording_start(std::string_view text) {
  // Date, separator, time with two-digit fields: the zone, if any, starts after "HH:MM:SS".
  constexpr std::size_t kSeconds = 19;
  if (text.size() < kSeconds) return std::unexpected(malformed(text));
  std::size_t zone = kSeconds;
  if (zone < text.size() && text[zone] == '.') {
    ++zone;
    while (zone < text.size() && text[zone] >= '0' && text[zone] <= '9') ++zone;
  }
  const bool zoned = zone < text.size();
  // Without a zone the text is read as UTC only to take its fields apart.
  auto read = parse_rfc3339_strict(zoned ? std::string(text) : std::string(text) + "Z");
  if (!read) return std::unexpected(malformed(text));
  GivenStart start;
  start.text = std::string(text);
  if (!zoned) {
    start.reading = LocalInstant(read->time_since_epoch());
    return start;
  }
  auto offset = parse_creation_date(text);
  if (!offset) return std::unexpected(malformed(text));
  start.offset = offset->offset;
  start.reading = LocalInstant(read->time_since_epoch() + offset->offset);
  return start;
}

Result<UtcInstant> GivenStart::on(const CameraClock& clock) const {
  if (offset) return UtcInstant((reading - *offset).time_since_epoch());
  return clock.to_utc(reading);
}

}  // namespace tarnwick
