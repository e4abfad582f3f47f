#include "tarnwick/cutting/sportscode_xml.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

struct Label {
  std::string group;
  std::string text;
};

/// What the list tells of the pitch, each as a label group of its own.
std::vector<Label> labels_of(const ExportPitch& pitch) {
  const ApiClip& clip = pitch.pitch;
  std::vector<Label> labels{{"Inning", fmt::format("{}", clip.inning)}};
  if (clip.pitch_number) labels.push_back({"Pitch", fmt::format("{}", *clip.pitch_number)});
  if (clip.pitch_result) labels.push_back({"Result", *clip.pitch_result});
  labels.push_back({"Play ID", clip.play_id});
  if (!pitch.clip.empty()) labels.push_back({"Clip", path_text(pitch.clip.filename())});
  if (const auto& tracking = clip.tracking) {
    if (!tracking->half_inning.empty()) labels.push_back({"Half", tracking->half_inning});
    if (!tracking->pitcher.empty()) labels.push_back({"Pitcher", tracking->pitcher});
    if (!tracking->pitch_type.empty()) labels.push_back({"Pitch type", tracking->pitch_type});
    if (tracking->speed) labels.push_back({"Speed", fmt::format("{:.1f} mph", *tracking->speed)});
    if (tracking->balls && tracking->strikes) {
      labels.push_back({"Count", fmt::format("{}-{}", *tracking->balls, *tracking->strikes)});
    }
    if (tracking->outs) labels.push_back({"Outs", fmt::format("{}", *tracking->outs)});
  }
  return labels;
}

/// The k-th row's colour: hues a golden angle apart, so neighbouring rows
/// never look alike however many batters there are.
std::array<std::uint32_t, 3> row_colour(std::size_t k) {
  const double hue = std::fmod(static_cast<double>(k) * 0.618033988749895, 1.0) * 6.0;
  const double saturation = 0.65, value = 0.9;
  const double chroma = value * saturation;
  const double x = chroma * (1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  const double m = value - chroma;
  const auto channel = [m](double c) { return static_cast<std::uint32_t>(std::lround((c + m) * 65535.0)); };
  return {channel(r), channel(g), channel(b)};
}

}  // namespace

std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8_at(text, at);
    const std::string_view bytes = text.substr(at, c.length);
    at += c.length;
    if (!c.code) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    const char32_t code = *c.code;
    if (code == '&') {
      out += "&amp;";
    } else if (code == '<') {
      out += "&lt;";
    } else if (code == '>') {
      out += "&gt;";
    } else if ((code < 0x20 && code != '\t') || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0xFFFE ||
               code == 0xFFFF) {
      // Line breaks too: a name is one line of the timeline.
      out += ' ';
    } else {
      out += bytes;
    }
  }
  return out;
}

std::string sportscode_xml(std::span<const ExportPitch> pitches) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<file>\n  <ALL_INSTANCES>\n";
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    const ExportPitch& pitch = pitches[i];
    const std::string code = xml_text(pitch.pitch.batter_name);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    xml += fmt::format(
        "    <instance>\n      <ID>{}</ID>\n      <start>{}</start>\n      <end>{}</end>\n      <code>{}</code>\n",
        i + 1, format_seconds(pitch.start), format_seconds(pitch.end), code);
    for (const Label& label : labels_of(pitch)) {
      xml += fmt::format("      <label>\n        <group>{}</group>\n        <text>{}</text>\n      </label>\n",
                         xml_text(label.group), xml_text(label.text));
    }
    xml += "    </instance>\n";
  }
  xml += "  </ALL_INSTANCES>\n  <ROWS>\n";
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const auto [r, g, b] = row_colour(k);
    xml += fmt::format("    <row>\n      <code>{}</code>\n      <R>{}</R>\n      <G>{}</G>\n      <B>{}</B>\n    </row>\n",
                       codes[k], r, g, b);
  }
  xml += "  </ROWS>\n</file>\n";
  return xml;
}

Result<void> write_sportscode_xml(const std::filesystem::path& file, std::span<const ExportPitch> pitches) {
  return write_whole_file(file, sportscode_xml(pitches));
}

}  // namespace tarnwick
