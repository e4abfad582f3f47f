// The output folder and the inning folders inside it.
#pragma once

#include <filesystem>
#include <string_view>

#include "tarnwick/error.h"
#include "tarnwick/platform/file_lock.h"

namespace tarnwick {

/// Held while a run writes into the output folder; the file names the holder.
inline constexpr std::string_view kOutputLockFile = ".tarnwick.lock";

/// Creates the folder with every missing parent; an existing folder is fine.
Result<void> create_output_folder(const std::filesystem::path& folder);

/// Creates the folder and takes its lock: two runs writing one folder's clips
/// at once would replace each other's files mid-cut.
Result<FileLock> claim_output_folder(const std::filesystem::path& folder);

}  // namespace tarnwick
