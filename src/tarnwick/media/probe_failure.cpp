#include "tarnwick/media/probe_failure.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

/// The text after a "[name @ 0x…] " tag; none for a line without one.
std::optional<std::string_view> tagged(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find("] ");
  if (close == std::string_view::npos || line.substr(0, close).find(" @ ") == std::string_view::npos) {
    return std::nullopt;
  }
  return line.substr(close + 2);
}

}  // namespace

std::string probe_failure_reason(std::string_view errors, std::string_view file) {
  const std::vector<std::string_view> lines = lines_of(errors);
  // ffprobe's last line only says it could not open the file; the demuxer's says why.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (auto said = tagged(*line); said && !said->empty()) return std::string(*said);
  }
  if (lines.empty()) return {};
  std::string_view last = lines.back();
  const std::string named = fmt::format("{}: ", file);
  if (last.starts_with(named) && last.size() > named.size()) last.remove_prefix(named.size());
  return std::string(last);
}

std::string probe_failure_words(const std::filesystem::path& file, std::string_view reason) {
  if (reason.empty()) return {};
  std::string words = fmt::format(": {}", reason);
  const std::string extension = ascii_lower(path_text(file.extension()));
  // A camera writes an mp4's index last: a file whose writing was cut off
  // (battery out, card pulled) has its pictures but nothing to find them by.
  if ((extension == ".mp4" || extension == ".mov") && reason.find("moov atom not found") != std::string_view::npos) {
    words += ": the camera did not finish this file; leave it out of the folder, or repair it first";
  }
  return words;
}

}  // namespace tarnwick
