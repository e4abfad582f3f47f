/*
 * Replaces a file's text by filling a sibling file first and renaming it over the target, so an
 * error while writing never touches the target itself.
 */
#include "tarnwick/platform/whole_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"

namespace tarnwick {

namespace fs = std::filesystem;

Result<void> write_whole_file(const fs::path& file, std::string_view text) {
  fs::path temporary = file;
  // Appends to the whole name, so list.txt becomes list.txt.partial in the same directory and the
  // rename stays within one directory.
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffered text, so a full disk may show only here; the check below must
    // come after it.
    if (out) out.close();
    if (!out) {
      const int code = errno;
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return std::unexpected(Error::os(fmt::format("cannot write {}", path_text(temporary)), code));
    }
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(Error::os(fmt::format("cannot write {}", path_text(file)), error));
  }
  return {};
}

}  // namespace tarnwick
