// ffprobe's JSON report as the probe reads it: the fields, then the duration
// and the start time as seconds, the time base, and the creation time and
// date as instants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "tarnwick/datetime.h"
#include "tarnwick/media/probe_report.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto report = read_ffprobe_report(text);
  if (!report) {
    FUZZ_CHECK(!report.error().display().empty());
    return 0;
  }
  if (auto seconds = parse_seconds(report->duration)) {
    // from_chars takes no spaces, signs other than '-', or trailing text.
    FUZZ_CHECK(!report->duration.empty() && report->duration.front() != ' ' && report->duration.front() != '+');
  }
  if (report->creation_time) {
    if (auto created = parse_rfc3339_strict(*report->creation_time)) {
      FUZZ_CHECK(parse_rfc3339_strict(format_rfc3339(*created)) == *created);
    }
  }
  // The start time is a number or an error that names the file, never anything else.
  if (auto start = read_start_time(report->start_time, "f")) {
    FUZZ_CHECK(*start == 0.0 || report->start_time);
  } else {
    FUZZ_CHECK(start.error().display().ends_with(" of f"));
  }
  if (report->video_time_base) FUZZ_CHECK(report->video_time_base->num > 0 && report->video_time_base->den > 0);
  // At most the first video and the first audio stream's ids.
  FUZZ_CHECK(report->stream_ids.size() <= 2);
  if (report->creation_date) {
    if (auto dated = parse_creation_date(*report->creation_date)) {
      FUZZ_CHECK(parse_rfc3339_strict(format_rfc3339(dated->instant)) == dated->instant);
    }
  }
  return 0;
}
