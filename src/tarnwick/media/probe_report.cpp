#include "tarnwick/media/probe_report.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/service/json_reader.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCreationDateTag = "com.apple.quicktime.creationdate";

std::string first_audio_codec(const nlohmann::json& document) {
  const auto streams = document.find("streams");
  if (streams == document.end() || !streams->is_array()) return {};
  for (const nlohmann::json& stream : *streams) {
    if (!stream.is_object()) continue;
    const auto type = stream.find("codec_type");
    if (type == stream.end() || *type != "audio") continue;
    const auto name = stream.find("codec_name");
    return name != stream.end() && name->is_string() ? name->get<std::string>() : std::string();
  }
  return {};
}

}  // namespace

Result<FfprobeReport> read_ffprobe_report(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) return std::unexpected(Error::json("expected an object at the top level"));
  auto format = json::object_field(*document, "format");
  if (!format) return std::unexpected(format.error());
  auto duration = json::string_field(**format, "duration");
  if (!duration) return std::unexpected(duration.error());
  auto tags = json::object_field(**format, "tags");
  if (!tags) return std::unexpected(tags.error());
  auto creation_time = json::string_field(**tags, "creation_time");
  if (!creation_time) return std::unexpected(creation_time.error());
  FfprobeReport report{std::move(*duration), std::move(*creation_time), {}, {}};
  report.audio_codec = first_audio_codec(*document);
  if (auto date = (*tags)->find(kCreationDateTag); date != (*tags)->end() && date->is_string()) {
    report.creation_date = date->get<std::string>();
  }
  return report;
}

Result<double> parse_seconds(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return std::unexpected(Error::number(fmt::format("'{}' is not a decimal number of seconds", text)));
  }
  return value;
}

}  // namespace tarnwick
