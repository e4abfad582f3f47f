/*
 * Gives a test a folder of its own and small helpers to fill and read files. TempDir owns its
 * folder from constructor to destructor, so paths made from it are good only while it lives.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"

namespace tarnwick::testing {

// A random name that nobody holds yet; creating the folder is what claims it.
TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::filesystem::temp_directory_path() / fmt::format("tarnwick-test-{:08x}", random());
    // False means the name already exists, so another is drawn; other errors throw from here.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path_text(path));
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_script(const std::filesystem::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  // Replaces the mode with 0750, as a newly written file is not executable.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

}  // namespace tarnwick::testing
