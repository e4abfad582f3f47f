// A pitch list from a file on disk, chosen by its extension: a .json file in
// the service's own answer format, a .csv file a tracking unit's export. And
// the one place both programs take a run's list from, the service or a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/camera_clock.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"
#include "tarnwick/service/trackman_csv.h"

namespace tarnwick {

/// Where a run's pitches come from: the service's list of a Game PK, or a file.
struct PitchSource {
  std::uint32_t game_pk = 0;
  std::optional<std::filesystem::path> file;  ///< when set, the list is read from it
  PitchFileOptions options;  ///< for a tracking export
};

struct PitchList {
  std::vector<ApiClip> clips;  ///< never empty
  /// Which clock the pitches' instants were read on; empty for JSON and the service.
  std::string clock_note;
  /// Rows of a tracking export left out, one line each.
  std::vector<std::string> skipped;
  /// What tells this list from another for a resumed run: the file's name, a
  /// digest of its bytes and the options that shape its clips; empty for the
  /// service's list, which its Game PK names.
  std::string identity;
};

/// The list in `file`: .json through the service's answer reader, .csv
/// through the tracking export's (any letter case); an empty list is an error.
Result<PitchList> read_pitch_file(const std::filesystem::path& file, const PitchFileOptions& options,
                                  const CameraClock& camera_clock);

/// The list `source` names: fetched from the service, or read from its file.
Result<PitchList> load_pitch_list(const PitchSource& source, const CameraClock& camera_clock);

}  // namespace tarnwick
