// The output folder and the inning folders inside it.
#pragma once

#include <filesystem>

#include "tarnwick/error.h"

namespace tarnwick {

/// Creates the folder with every missing parent; an existing folder is fine.
Result<void> create_output_folder(const std::filesystem::path& folder);

}  // namespace tarnwick
