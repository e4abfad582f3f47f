#include "tarnwick/cutting/run_report.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/cutting/tracking_json.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Header names in column order. The fields array in report_csv lists its values in the same order,
// and nothing ties the two together, so a column added, moved or removed here needs the same
// change there.
constexpr const char* kCsvColumns[] = {
    "game_pk",     "camera_clock",    "recording_start", "calibration_offset", "sync_offset", "play_id", "batter_name",
    "inning",      "pitch_number",    "pitch_result",       "start_time",  "end_time", "outcome",
    "reason",      "clip",            "seek",               "duration",    "sources",
    "offset_search_found", "offset_search_strength", "offset_search_runner_up", "offset_search_runner_up_strength",
    "video_codec", "frame_rate", "b_frames"};

/// Only lists read from a tracking export have these, and only their reports these columns.
constexpr const char* kTrackingColumns[] = {"pitcher", "pitch_type", "speed", "balls", "strikes", "outs", "half_inning"};

/// Frames a second as people write them: 29.97, 25, 59.94.
double rounded_rate(double rate) { return std::round(rate * 1000.0) / 1000.0; }

// Names the outcome of the whole run, which only the JSON report carries; the CSV outcome column
// is the pitch's own.
const char* run_outcome_name(RunReport::Outcome outcome) {
  switch (outcome) {
    case RunReport::Outcome::Completed:
      return "completed";
    case RunReport::Outcome::Failed:
      return "failed";
    case RunReport::Outcome::Interrupted:
      return "interrupted";
  }
  return "";
}

/// The record of pitch i, or one saying it was never reached.
ClipRecord record_of(const RunReport& report, std::size_t i) {
  // The clips list may be shorter than the pitches list. A default ClipRecord has outcome
  // NotReached and placed false, so such a pitch still gets its entry, with seek and duration left
  // blank.
  return i < report.clips.size() ? report.clips[i] : ClipRecord{};
}

/// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a
/// line break, with quotes doubled.
std::string csv_field(std::string_view text) {
  // A field without special characters goes out as it is, so most numbers and names stay unquoted.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // The extra quote goes in before the character itself: the field a"b becomes "a""b" once the
    // outer quotes are added.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string joined_sources(const std::vector<fs::path>& sources) {
  std::string text;
  for (const fs::path& source : sources) {
    // The separator is not one of the characters that make csv_field quote, so joining several
    // paths does not by itself force quotes.
    if (!text.empty()) text += '|';
    text += path_text(source);
  }
  return text;
}

template <typename T>
std::string or_empty(const std::optional<T>& value) {
  return value ? fmt::format("{}", *value) : "";
}

/// The tracked columns' fields of one pitch, empty for a pitch without them.
std::vector<std::string> tracking_fields(const ApiClip& pitch) {
  if (!pitch.tracking) return std::vector<std::string>(std::size(kTrackingColumns));
  const PitchTracking& t = *pitch.tracking;
  return {t.pitcher, t.pitch_type, or_empty(t.speed), or_empty(t.balls), or_empty(t.strikes), or_empty(t.outs),
          t.half_inning};
}

}  // namespace

// The switch has no default, so a compiler can warn when an Outcome is added without a name; the
// empty text at the end serves only a value outside the enumeration.
std::string outcome_name(ClipRecord::Outcome outcome) {
  switch (outcome) {
    case ClipRecord::Outcome::NotReached:
      return "not_reached";
    case ClipRecord::Outcome::Saved:
      return "saved";
    case ClipRecord::Outcome::Failed:
      return "failed";
    case ClipRecord::Outcome::Skipped:
      return "skipped";
    case ClipRecord::Outcome::Planned:
      return "planned";
    case ClipRecord::Outcome::Kept:
      return "kept";
  }
  return "";
}

std::optional<ReportFormat> report_format(const fs::path& file) {
  // Only the last extension counts and its case does not: Game.JSON is JSON and game.json.csv is
  // CSV. A file called just .json has no extension in std::filesystem terms, so it yields no
  // format.
  const std::string extension = ascii_lower(path_text(file.extension()));
  if (extension == ".json") return ReportFormat::Json;
  if (extension == ".csv") return ReportFormat::Csv;
  return std::nullopt;
}

std::string report_json(const RunReport& report) {
  json document = json::object();
  document["game_pk"] = report.pitch_list.empty() ? json(report.game_pk) : json();
  if (!report.pitch_list.empty()) document["pitch_list"] = report.pitch_list;
  if (!report.camera_clock.empty()) document["camera_clock"] = report.camera_clock;
  json sources = json::array();
  for (const SourceFile& source : report.sources) {
    sources.push_back({{"path", path_text(source.path)}, {"duration", source.duration}});
  }
  document["sources"] = std::move(sources);
  document["recording_start"] = report.recording_start ? json(format_rfc3339(*report.recording_start)) : json();
  if (report.video) {
    const VideoStream& video = *report.video;
    document["video"] = {{"codec", video.codec.empty() ? json() : json(video.codec)},
                         {"frame_rate", video.frame_rate ? json(rounded_rate(*video.frame_rate)) : json()},
                         {"b_frames", video.b_frames ? json(*video.b_frames) : json()}};
  } else {
    document["video"] = nullptr;
  }
  document["calibration_offset"] = report.calibration_offset;
  if (report.offset_search) {
    const OffsetSearchResult& search = *report.offset_search;
    document["offset_search"] = {{"found", search.found},
                                 {"offset", search.offset},
                                 {"strength", search.strength},
                                 {"runner_up_offset", search.runner_up_offset},
                                 {"runner_up_strength", search.runner_up_strength},
                                 {"threshold", search.threshold}};
    json curve = json::array();
    for (const CurvePoint& point : search.curve) curve.push_back({point.offset, point.strength});
    document["offset_search"]["curve"] = std::move(curve);
  } else {
    document["offset_search"] = nullptr;
  }
  document["sync_offset"] = report.sync_offset ? json(*report.sync_offset) : json();
  document["dry_run"] = report.dry_run;
  document["outcome"] = run_outcome_name(report.outcome);
  if (!report.error.empty()) document["error"] = report.error;

  json pitches = json::array();
  for (std::size_t i = 0; i < report.pitches.size(); ++i) {
    const ApiClip& pitch = report.pitches[i];
    const ClipRecord record = record_of(report, i);
    json entry = {
        {"play_id", pitch.play_id},
        {"batter_name", pitch.batter_name},
        {"inning", pitch.inning},
        {"pitch_number", pitch.pitch_number ? json(*pitch.pitch_number) : json()},
        {"pitch_result", pitch.pitch_result ? json(*pitch.pitch_result) : json()},
        {"start_time", format_rfc3339(pitch.start_time)},
        {"end_time", format_rfc3339(pitch.end_time)},
        {"outcome", outcome_name(record.outcome)},
        {"reason", record.reason.empty() ? json() : json(record.reason)},
        {"clip", record.clip.empty() ? json() : json(path_text(fs::path(record.clip.generic_u8string())))},
        {"seek", record.placed ? json(record.seek) : json()},
        {"duration", record.placed ? json(record.duration) : json()},
    };
    json from = json::array();
    for (const fs::path& source : record.sources) from.push_back(path_text(source));
    entry["sources"] = std::move(from);
    if (pitch.tracking) entry.update(tracking_json(*pitch.tracking));
    pitches.push_back(std::move(entry));
  }
  document["pitches"] = std::move(pitches);
  // Text that is not UTF-8 (a path, say) is replaced rather than refused.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string report_csv(const RunReport& report) {
  std::string text;
  for (const char* column : kCsvColumns) {
    if (!text.empty()) text += ',';
    text += column;
  }
  const bool from_file = !report.pitch_list.empty();
  const bool tracked = std::ranges::any_of(report.pitches, [](const ApiClip& p) { return p.tracking.has_value(); });
  if (from_file) text += ",pitch_list";
  if (tracked) {
    for (const char* column : kTrackingColumns) text += fmt::format(",{}", column);
  }
  text += "\r\n";
  const std::string start = report.recording_start ? format_rfc3339(*report.recording_start) : "";
  const std::string sync = report.sync_offset ? format_seconds(*report.sync_offset) : "";
  // The search's figures repeat on every row, empty when the offset was given.
  const auto& search = report.offset_search;
  const std::string search_fields[] = {
      search ? (search->found ? "true" : "false") : "",
      search ? fmt::format("{:.1f}", search->strength) : "",
      search ? format_seconds(search->runner_up_offset) : "",
      search ? fmt::format("{:.1f}", search->runner_up_strength) : "",
  };
  const auto& video = report.video;
  const std::string video_fields[] = {
      video ? video->codec : "",
      video && video->frame_rate ? fmt::format("{}", rounded_rate(*video->frame_rate)) : "",
      video && video->b_frames ? (*video->b_frames ? "true" : "false") : "",
  };
  for (std::size_t i = 0; i < report.pitches.size(); ++i) {
    const ApiClip& pitch = report.pitches[i];
    const ClipRecord record = record_of(report, i);
    const std::string fields[] = {
        from_file ? "" : std::to_string(report.game_pk),
        report.camera_clock,
        start,
        format_seconds(report.calibration_offset),
        sync,
        pitch.play_id,
        pitch.batter_name,
        std::to_string(pitch.inning),
        pitch.pitch_number ? std::to_string(*pitch.pitch_number) : "",
        pitch.pitch_result.value_or(""),
        format_rfc3339(pitch.start_time),
        format_rfc3339(pitch.end_time),
        outcome_name(record.outcome),
        record.reason,
        path_text(fs::path(record.clip.generic_u8string())),
        record.placed ? format_seconds(record.seek) : "",
        record.placed ? format_seconds(record.duration) : "",
        joined_sources(record.sources),
        search_fields[0],
        search_fields[1],
        search_fields[2],
        search_fields[3],
        video_fields[0],
        video_fields[1],
        video_fields[2],
    };
    std::string row;
    for (const std::string& field : fields) {
      if (&field != &fields[0]) row += ',';
      row += csv_field(field);
    }
    if (from_file) row += "," + csv_field(report.pitch_list);
    if (tracked) {
      for (const std::string& field : tracking_fields(pitch)) row += "," + csv_field(field);
    }
    text += row + "\r\n";
  }
  return text;
}

Result<void> write_report(const fs::path& file, const RunReport& report) {
  // Settled before any text is built, so an unsupported extension returns an error without the
  // file being written.
  const std::optional<ReportFormat> format = report_format(file);
  if (!format) return std::unexpected(Error::text("A report file must end in .json or .csv"));
  const std::string text = *format == ReportFormat::Json ? report_json(report) : report_csv(report);

  return write_whole_file(file, text);
}

void note_recording(RunReport& report, const Recording& recording) {
  report.sources.clear();
  for (std::size_t i = 0; i < recording.files.size() && i < recording.info.file_durations.size(); ++i) {
    report.sources.push_back({recording.files[i], recording.info.file_durations[i]});
  }
  report.recording_start = recording.info.recording_start;
  report.video = recording.info.video;
}

void note_cut(RunReport& report, const ExtractSummary& summary) {
  if (summary.clips.empty()) return;
  report.sync_offset = summary.sync_offset;
  report.clips = summary.clips;
}

}  // namespace tarnwick
