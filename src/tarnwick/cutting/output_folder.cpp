#include "tarnwick/cutting/output_folder.h"

#include <system_error>

#include "tarnwick/platform/path_text.h"

namespace tarnwick {

Result<void> create_output_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(Error::os("cannot create output folder " + path_text(folder), error));
  return {};
}

}  // namespace tarnwick
