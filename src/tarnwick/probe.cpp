/*
 * Runs ffprobe on each input file in turn and gathers the durations and the first file's start
 * into one VideoInfo. For each file the JSON report is reduced to two strings, which are then
 * parsed into an instant and a number of seconds. Any failure returns at once, and the results of
 * earlier files are dropped with it.
 */
#include "tarnwick/probe.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/ffmpeg.h"
#include "tarnwick/json_reader.h"
#include "tarnwick/process.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

struct FfprobeReport {
  std::string duration;
  std::string creation_time;
};

// Only format.duration and format.tags.creation_time matter; the rest is ignored.
Result<FfprobeReport> read_report(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document) return std::unexpected(document.error());
  // Valid JSON can still be an array or a bare number, so the shape is checked before any field is
  // looked up.
  if (!document->is_object()) return std::unexpected(Error::json("expected an object at the top level"));
  auto format = json::object_field(*document, "format");
  if (!format) return std::unexpected(format.error());
  auto duration = json::string_field(**format, "duration");
  if (!duration) return std::unexpected(duration.error());
  auto tags = json::object_field(**format, "tags");
  if (!tags) return std::unexpected(tags.error());
  auto creation_time = json::string_field(**tags, "creation_time");
  if (!creation_time) return std::unexpected(creation_time.error());
  return FfprobeReport{std::move(*duration), std::move(*creation_time)};
}

// The whole text must be the number: no spaces, nothing after it.
Result<double> parse_seconds(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use and still reports success: for "12.5s"
  // it yields 12.5 with stop at the "s", so only stop == end proves the whole text was read.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::unexpected(Error::number(fmt::format("'{}' is not a decimal number of seconds", text)));
  }
  return value;
}

}  // namespace

Result<VideoInfo> probe_video(const std::vector<std::filesystem::path>& input_files, const CameraClock& clock) {
  if (input_files.empty()) return std::unexpected(Error::text("No input files to probe"));
  VideoInfo info;
  for (std::size_t i = 0; i < input_files.size(); ++i) {
    // The path is one element of an argument list, so spaces in it need no quoting.
    auto output = run_captured(find_ffprobe(), {"-v", "quiet", "-print_format", "json", "-show_format",
                                                "-show_streams", input_files[i].string()});
    if (!output) return std::unexpected(output.error());
    if (!output->status.success()) {
      return std::unexpected(Error::text(fmt::format("ffprobe failed (code {})", output->status.render())));
    }
    // Readers' errors say which file they are about: a folder can hold dozens.
    const std::string file = input_files[i].string();
    auto report = read_report(output->out);
    if (!report) return std::unexpected(Error(report.error()).with_context("ffprobe report of " + file));
    auto created = parse_rfc3339_strict(report->creation_time);
    if (!created) return std::unexpected(Error(created.error()).with_context("creation time of " + file));
    // The camera writes its own wall-clock time into a field labelled UTC.
    const LocalInstant reading(created->time_since_epoch());
    // Converted for every file although only the first start is kept, so a bad creation time in a
    // later file also fails the probe.
    auto start = clock.to_utc(reading);
    if (!start) return std::unexpected(Error(start.error()).with_context("creation time of " + file));
    auto duration = parse_seconds(report->duration);
    if (!duration) return std::unexpected(Error(duration.error()).with_context("duration of " + file));
    if (i == 0) {
      info.recording_start = *start;
      info.camera_reading = reading;
    }
    info.file_durations.push_back(*duration);
    // The sum grows together with the list: files of 10.5 and 20.0 seconds give 30.5.
    info.total_duration += *duration;
  }
  return info;
}

}  // namespace tarnwick
