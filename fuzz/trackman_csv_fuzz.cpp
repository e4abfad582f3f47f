// A tracking unit's CSV export as the pitch file reader reads it. The first
// byte picks the camera clock, whether a game is asked for and the window;
// the rest is the file. The splitter is checked on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "tarnwick/camera_clock.h"
#include "tarnwick/datetime.h"
#include "tarnwick/service/csv_records.h"
#include "tarnwick/service/trackman_csv.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::string_view kClocks[] = {"eastern", "pacific", "utc", "+09:00", "auto", "-03:30"};
  const std::uint8_t pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // What the splitter keeps is never more than the input it read.
  if (auto records = split_csv(text)) {
    std::size_t bytes = 0;
    std::size_t line = 0;
    for (const CsvRecord& record : *records) {
      FUZZ_CHECK(!record.fields.empty() && record.fields.size() <= kMaxCsvFields);
      FUZZ_CHECK(record.line > line);
      line = record.line;
      for (const std::string& field : record.fields) bytes += field.size();
    }
    FUZZ_CHECK(bytes <= text.size());
    FUZZ_CHECK(records->size() <= text.size());
  }

  TrackmanOptions options;
  options.camera_clock = *CameraClock::parse(kClocks[pick % std::size(kClocks)]);
  if (pick & 0x40) options.game_id = "G1";
  if (pick & 0x80) options.window = {.before = 0.0, .after = 0.0, .after_in_play = 600.0};
  auto list = read_trackman_csv(text, options);
  if (!list) {
    FUZZ_CHECK(!list.error().display().empty());
    return 0;
  }
  FUZZ_CHECK(!list->clips.empty());
  FUZZ_CHECK(list->clocks.utc_date_time + list->clocks.utc_date_and_time + list->clocks.camera == list->clips.size());
  for (const ApiClip& clip : list->clips) {
    FUZZ_CHECK(clip.start_time <= clip.end_time);
    FUZZ_CHECK(clip.tracking.has_value());
    FUZZ_CHECK(!clip.play_id.empty());  // "{GameID}-{PitchNo}" at the least
    // The instants read print back to themselves, as the service's do.
    FUZZ_CHECK(parse_rfc3339_strict(format_rfc3339(clip.start_time)) == clip.start_time);
    FUZZ_CHECK(parse_rfc3339_strict(format_rfc3339(clip.end_time)) == clip.end_time);
  }
  return 0;
}
