#include "tarnwick/probe.h"

#include <fmt/format.h>

#include "tarnwick/ffmpeg.h"
#include "tarnwick/probe_report.h"
#include "tarnwick/process.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

// Daylight time starts on the second Sunday of March and ends on the first
// Sunday of November, both at 02:00 local time.
local_seconds switch_moment(year y, month m, unsigned sunday_index) {
  return local_days(year_month_weekday(y / m / Sunday[sunday_index])) + hours(2);
}

}  // namespace

UtcInstant eastern_to_utc(LocalInstant reading) {
  year y = year_month_day(floor<days>(reading)).year();
  local_seconds whole = floor<seconds>(reading);
  bool daylight = whole >= switch_moment(y, March, 2) && whole < switch_moment(y, November, 1);
  auto shift = daylight ? hours(4) : hours(5);
  return UtcInstant((reading + shift).time_since_epoch());
}

Result<VideoInfo> probe_video(const std::vector<std::filesystem::path>& input_files) {
  if (input_files.empty()) return std::unexpected(Error::text("No input files to probe"));
  VideoInfo info;
  for (std::size_t i = 0; i < input_files.size(); ++i) {
    auto output = run_captured(find_ffprobe(), {"-v", "quiet", "-print_format", "json", "-show_format",
                                                "-show_streams", input_files[i].string()});
    if (!output) return std::unexpected(output.error());
    // Every error says which file it is about: a folder can hold dozens.
    const std::string file = input_files[i].string();
    if (!output->status.success()) {
      return std::unexpected(
          Error::text(fmt::format("probe of {}: ffprobe failed (code {})", file, output->status.render())));
    }
    auto report = read_ffprobe_report(output->out);
    if (!report) return std::unexpected(Error(report.error()).with_context("ffprobe report of " + file));
    auto created = parse_rfc3339_strict(report->creation_time);
    if (!created) return std::unexpected(Error(created.error()).with_context("creation time of " + file));
    // The camera writes Eastern wall-clock time into a field labelled UTC.
    UtcInstant start = eastern_to_utc(LocalInstant(created->time_since_epoch()));
    auto duration = parse_seconds(report->duration);
    if (!duration) return std::unexpected(Error(duration.error()).with_context("duration of " + file));
    if (i == 0) info.recording_start = start;
    info.file_durations.push_back(*duration);
    info.total_duration += *duration;
  }
  return info;
}

}  // namespace tarnwick
