#include "tarnwick/cutting/run_settings.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

// An empty start means the user gave none; messages need words in its place.
std::string or_from_files(const std::string& start) { return start.empty() ? "from the files" : start; }

}  // namespace

RunSettings run_settings_of(const Recording& recording, std::uint32_t game_pk, double calibration_offset) {
  RunSettings settings;
  for (const fs::path& source : recording.files) {
    std::error_code error;
    const fs::path full = fs::absolute(source, error);
    settings.sources.push_back((error ? source : full).lexically_normal());
  }
  settings.game_pk = game_pk;
  settings.calibration_offset = calibration_offset;
  settings.camera_clock = recording.camera_clock.name();
  settings.timeline = std::string(timeline_mode_name(recording.timeline));
  if (recording.given_start) settings.recording_start = recording.given_start->text;
  return settings;
}

std::string run_settings_json(const RunSettings& settings) {
  json sources = json::array();
  for (const fs::path& source : settings.sources) sources.push_back(path_text(source));
  json document = {
      {"sources", std::move(sources)},
      {"game_pk", settings.game_pk},
      {"calibration_offset", settings.calibration_offset},
      {"camera_clock", settings.camera_clock},
      {"timeline", settings.timeline},
      {"recording_start", settings.recording_start.empty() ? json() : json(settings.recording_start)},
  };
  // Written only when there is one, so a service run's file reads as before.
  if (!settings.pitch_list.empty()) document["pitch_list"] = settings.pitch_list;
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<RunSettings> parse_run_settings(std::string_view text) {
  try {
    const json document = json::parse(text);
    RunSettings settings;
    for (const json& source : document.at("sources")) settings.sources.push_back(text_path(source.get<std::string>()));
    settings.game_pk = document.at("game_pk").get<std::uint32_t>();
    settings.calibration_offset = document.at("calibration_offset").get<double>();
    settings.camera_clock = document.at("camera_clock").get<std::string>();
    settings.timeline = document.at("timeline").get<std::string>();
    const json& start = document.at("recording_start");
    if (!start.is_null()) settings.recording_start = start.get<std::string>();
    if (auto list = document.find("pitch_list"); list != document.end()) settings.pitch_list = list->get<std::string>();
    return settings;
  } catch (const json::exception& error) {
    return std::unexpected(Error::json(error.what()));
  }
}

std::vector<std::string> settings_differences(const RunSettings& before, const RunSettings& now) {
  std::vector<std::string> lines;
  if (before.sources.size() != now.sources.size()) {
    lines.push_back(fmt::format("source files: {} before, {} now", before.sources.size(), now.sources.size()));
  } else {
    for (std::size_t i = 0; i < now.sources.size(); ++i) {
      if (before.sources[i] == now.sources[i]) continue;
      lines.push_back(fmt::format("source file {}: {} before, {} now", i + 1, path_text(before.sources[i]),
                                  path_text(now.sources[i])));
      break;
    }
  }
  if (before.game_pk != now.game_pk) {
    lines.push_back(fmt::format("Game PK: {} before, {} now", before.game_pk, now.game_pk));
  }
  if (before.pitch_list != now.pitch_list) {
    auto shown = [](const std::string& list) { return list.empty() ? std::string("the service's list") : list; };
    lines.push_back(fmt::format("pitch list: {} before, {} now", shown(before.pitch_list), shown(now.pitch_list)));
  }
  if (before.calibration_offset != now.calibration_offset) {
    lines.push_back(fmt::format("calibration offset: {}s before, {}s now", format_seconds(before.calibration_offset),
                                format_seconds(now.calibration_offset)));
  }
  if (before.camera_clock != now.camera_clock) {
    lines.push_back(fmt::format("camera clock: {} before, {} now", before.camera_clock, now.camera_clock));
  }
  if (before.timeline != now.timeline) {
    lines.push_back(fmt::format("timeline: {} before, {} now", before.timeline, now.timeline));
  }
  if (before.recording_start != now.recording_start) {
    lines.push_back(fmt::format("recording start: {} before, {} now", or_from_files(before.recording_start),
                                or_from_files(now.recording_start)));
  }
  return lines;
}

// Keeps three cases apart: an empty optional when no file is found, the settings, or an error when
// the file is there but cannot be opened or parsed.
Result<std::optional<RunSettings>> read_run_settings(const fs::path& output) {
  const fs::path file = output / kRunSettingsFile;
  std::error_code error;
  if (!fs::exists(file, error)) return std::optional<RunSettings>();
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The buffer iterators do not touch the stream's state, so this catches a failed open, which
  // sets failbit without eofbit.
  if (!in && !in.eof()) return std::unexpected(Error::text(fmt::format("cannot read {}", path_text(file))));
  auto settings = parse_run_settings(text);
  // Parse errors are of kind Json, so with_context puts the path in front of them.
  if (!settings) return std::unexpected(std::move(settings.error()).with_context(path_text(file)));
  return std::optional<RunSettings>(std::move(*settings));
}

Result<void> write_run_settings(const fs::path& output, const RunSettings& settings) {
  return write_whole_file(output / kRunSettingsFile, run_settings_json(settings));
}

namespace {

// Shared by check_resumable and settle_run_settings, so both refuse with the same message. Empty
// stored settings pass.
Result<void> refuse_other_settings(const fs::path& output, const std::optional<RunSettings>& stored,
                                   const RunSettings& now) {
  if (!stored) return {};
  const std::vector<std::string> differences = settings_differences(*stored, now);
  if (differences.empty()) return {};
  return std::unexpected(Error::text(
      fmt::format("Cannot resume: the clips in {} were cut with other settings ({}); run without --resume to cut "
                  "every pitch again, or give another output folder",
                  path_text(output), fmt::join(differences, "; "))));
}

}  // namespace

Result<void> check_resumable(const fs::path& output, const RunSettings& now) {
  auto stored = read_run_settings(output);
  if (!stored) return std::unexpected(stored.error());
  return refuse_other_settings(output, *stored, now);
}

// Empty when the file is missing or its time cannot be read.
std::optional<fs::file_time_type> run_settings_time(const fs::path& output) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(output / kRunSettingsFile, error);
  if (error) return std::nullopt;
  return time;
}

Result<void> settle_run_settings(const fs::path& output, const RunSettings& settings, bool resume, bool store) {
  auto stored = read_run_settings(output);
  // Comes before the write, so a refused resume leaves the stored settings as they were.
  if (resume) {
    if (!stored) return std::unexpected(stored.error());
    if (auto same = refuse_other_settings(output, *stored, settings); !same) return same;
  }
  if (!store) return {};
  // Unreadable settings are written over by a run that does not resume.
  if (stored && *stored && **stored == settings) return {};
  return write_run_settings(output, settings);
}

}  // namespace tarnwick
