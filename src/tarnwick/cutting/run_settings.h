// What decides where a folder's clips were cut, kept beside them so a resumed
// run never keeps clips cut one way next to clips cut another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/error.h"

namespace tarnwick {

inline constexpr std::string_view kRunSettingsFile = ".tarnwick-run.json";

struct RunSettings {
  std::vector<std::filesystem::path> sources;  ///< absolute, in timeline order
  std::uint32_t game_pk = 0;
  double calibration_offset = 0.0;  ///< as used: the one found when it was searched for
  std::string camera_clock;
  std::string timeline;
  std::string recording_start;  ///< as the user gave it; empty when read from the files
  /// The pitch file's identity when the list came from one; empty for the
  /// service's, and in the settings of folders cut before pitch files.
  std::string pitch_list;

  bool operator==(const RunSettings&) const = default;
};

/// The settings of a run that cuts the clips of `game_pk` from `recording` at
/// `calibration_offset` (settled: the one found when it was searched for).
RunSettings run_settings_of(const Recording& recording, std::uint32_t game_pk, double calibration_offset);

std::string run_settings_json(const RunSettings& settings);
Result<RunSettings> parse_run_settings(std::string_view text);

/// One line per setting that differs: "camera clock: pacific before, eastern now".
std::vector<std::string> settings_differences(const RunSettings& before, const RunSettings& now);

/// The settings stored in the output folder, if any.
Result<std::optional<RunSettings>> read_run_settings(const std::filesystem::path& output);
Result<void> write_run_settings(const std::filesystem::path& output, const RunSettings& settings);

/// Before a resumed run cuts anything: an error naming every difference from
/// the settings the folder's clips were cut with. A folder without stored
/// settings has nothing to differ from.
Result<void> check_resumable(const std::filesystem::path& output, const RunSettings& now);

/// When the stored settings were last written, if they are stored. They are
/// written only when a run's settings differ from them, so a clip older than
/// this was cut with other settings.
std::optional<std::filesystem::file_time_type> run_settings_time(const std::filesystem::path& output);

/// For a resumed run the check above; then, unless `store` is false (a dry
/// run), the settings written for the next run to compare, unless the folder
/// stores these already: its time then still says since when the clips are
/// cut this way.
Result<void> settle_run_settings(const std::filesystem::path& output, const RunSettings& settings, bool resume,
                                 bool store);

}  // namespace tarnwick
