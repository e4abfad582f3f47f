/*
 * Puts a copy of the test_child program in the tool's place and its steps, one a line, in a file
 * beside it.
 */
#include "support/stand_in.h"

#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::testing {

void write_stand_in(const std::filesystem::path& tool, const std::vector<std::string>& steps) {
  std::filesystem::path program = tool;
  program.replace_filename(text_path(executable_name(path_text(tool.filename()))));
  // Overwriting lets a test give the same tool new steps.
  std::filesystem::copy_file(text_path(TEST_CHILD_PATH), program,
                             std::filesystem::copy_options::overwrite_existing);
  std::string lines;
  for (const std::string& step : steps) lines += step + "\n";
  // Named after the tool, not the program, so "ffprobe" gets "ffprobe.steps" on every platform.
  std::filesystem::path steps_file = tool;
  steps_file.replace_extension(".steps");
  write_file(steps_file, lines);
}

}  // namespace tarnwick::testing
