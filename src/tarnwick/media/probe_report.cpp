#include "tarnwick/media/probe_report.h"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/service/json_reader.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCreationDateTag = "com.apple.quicktime.creationdate";

/// The first stream of `type` ("audio", "video"); none without one.
const nlohmann::json* first_stream(const nlohmann::json& document, std::string_view type) {
  const auto streams = document.find("streams");
  if (streams == document.end() || !streams->is_array()) return nullptr;
  for (const nlohmann::json& stream : *streams) {
    if (!stream.is_object()) continue;
    const auto found = stream.find("codec_type");
    // The result points into `document`, so it is valid only while that lives; a `codec_type` that
    // is not a string compares unequal and is passed over.
    if (found != stream.end() && *found == type) return &stream;
  }
  return nullptr;
}

/// An object's field as text; none when the object or the text is missing.
std::optional<std::string> text_of(const nlohmann::json* stream, std::string_view key) {
  // Taking null here lets callers pass on what first_stream returned without checking it.
  if (stream == nullptr) return std::nullopt;
  const auto value = stream->find(key);
  if (value == stream->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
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
  FfprobeReport report;
  report.duration = std::move(*duration);
  const nlohmann::json* video = first_stream(*document, "video");
  const nlohmann::json* audio = first_stream(*document, "audio");
  report.audio_codec = text_of(audio, "codec_name").value_or("");
  report.start_time = text_of(*format, "start_time");
  report.video_codec = text_of(video, "codec_name").value_or("");
  for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
    if (auto rate = text_of(video, key)) report.frame_rate = parse_rate(*rate);
    if (report.frame_rate) break;
  }
  if (auto time_base = text_of(video, "time_base")) report.video_time_base = parse_time_base(*time_base);
  if (video != nullptr) {
    if (auto depth = video->find("has_b_frames"); depth != video->end() && depth->is_number_integer()) {
      report.reorder_depth = depth->get<int>();
    }
  }
  for (const nlohmann::json* stream : {video, audio}) {
    if (auto id = text_of(stream, "id")) report.stream_ids.push_back(std::move(*id));
  }
  // Transport streams and files whose metadata was stripped carry no tags at all.
  if (!(*format)->contains("tags")) return report;
  auto found_tags = json::object_field(**format, "tags");
  if (!found_tags) return std::unexpected(found_tags.error());
  const nlohmann::json* tags = *found_tags;
  if (tags->contains("creation_time")) {
    auto creation_time = json::string_field(*tags, "creation_time");
    if (!creation_time) return std::unexpected(creation_time.error());
    report.creation_time = std::move(*creation_time);
  }
  if (auto date = tags->find(kCreationDateTag); date != tags->end() && date->is_string()) {
    report.creation_date = date->get<std::string>();
  }
  return report;
}

std::optional<double> parse_rate(std::string_view text) {
  const auto whole = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character that is no digit, so "25fps" is caught only
    // by comparing `stop` with the end; a value too large for 64 bits sets `error`.
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
    return value;
  };
  const auto slash = text.find('/');
  const auto numerator = whole(text.substr(0, slash));
  // Without a slash the numerator took the whole text, so "25" is read as 25/1; "30000/1001" gives
  // about 29.97.
  const auto denominator = slash == std::string_view::npos ? std::optional<std::uint64_t>(1) : whole(text.substr(slash + 1));
  // Refusing zero on either side avoids a division by zero and keeps every returned rate above 0.
  if (!numerator || !denominator || *numerator == 0 || *denominator == 0) return std::nullopt;
  return static_cast<double>(*numerator) / static_cast<double>(*denominator);
}

Result<double> parse_seconds(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // "N/A" fails here; probe_video then gives up on a duration but lets a start time fall back to
  // 0.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::unexpected(Error::number(fmt::format("'{}' is not a decimal number of seconds", text)));
  }
  return value;
}

std::optional<TimeBase> parse_time_base(std::string_view text) {
  const auto whole = [](std::string_view digits) -> std::optional<std::int64_t> {
    std::int64_t value = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() || value <= 0) {
      return std::nullopt;
    }
    return value;
  };
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto num = whole(text.substr(0, slash));
  const auto den = whole(text.substr(slash + 1));
  if (!num || !den) return std::nullopt;
  return TimeBase{*num, *den};
}

Result<double> read_start_time(const std::optional<std::string>& text, std::string_view file) {
  if (!text || *text == "N/A") return 0.0;
  auto seconds = parse_seconds(*text);
  if (!seconds) {
    return std::unexpected(Error::text(fmt::format("unreadable start time \"{}\" of {}", *text, file)));
  }
  return *seconds;
}

}  // namespace tarnwick
