/*
 * Creates the output folder, then takes the lock file inside it, in that order because the lock's
 * path lies within the folder.
 */
#include "tarnwick/cutting/output_folder.h"

#include <system_error>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"

namespace tarnwick {

Result<void> create_output_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(Error::os("cannot create output folder " + path_text(folder), error));
  return {};
}

Result<FileLock> claim_output_folder(const std::filesystem::path& folder) {
  if (auto created = create_output_folder(folder); !created) return std::unexpected(created.error());
  auto lock = take_file_lock(folder / kOutputLockFile);
  // Only an error of kind Text is reworded as another run's claim; an error of another kind goes
  // back to the caller unchanged.
  if (!lock && lock.error().kind() == ErrorKind::Text) {
    return std::unexpected(
        Error::text(fmt::format("Another run is writing into {}: {}", path_text(folder), lock.error().display())));
  }
  return lock;
}

}  // namespace tarnwick
