// Where the tools are taken from.
#include <gtest/gtest.h>

#include "support/env.h"
#include "support/temp_dir.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

TEST(ToolLocation, FollowsFfmpegPath) {
  TempDir dir;
  const fs::path tools = dir / text_path("Tools ñ ⚾ 試合");
  fs::create_directories(tools);
  testing::write_file(tools / executable_name("ffmpeg"), "");
  const std::pair<std::string, fs::path> cases[] = {
      {path_text(tools), tools},                                    // an existing folder
      {path_text(tools / executable_name("ffmpeg")), tools},        // the executable itself
      {path_text(dir / "missing"), dir.path()},                     // nothing there: its parent
      {path_text(dir / "missing" / ""), dir / "missing"},           // trailing separator
      {"", fs::path()},                                             // empty: the bare names
  };
  for (const auto& [value, folder] : cases) {
    ScopedEnv env("FFMPEG_PATH", value);
    EXPECT_EQ(ffmpeg_dir(), folder) << value;
    EXPECT_EQ(find_ffmpeg(), folder / executable_name("ffmpeg")) << value;
    EXPECT_EQ(find_ffprobe(), folder / executable_name("ffprobe")) << value;
  }
}

#ifdef _WIN32
TEST(ToolLocation, WithoutFfmpegPathUsesTheFolderBesideTheProgram) {
  // A Windows program always brings its tools: there is no fallback to PATH.
  ScopedEnv env("FFMPEG_PATH", std::nullopt);
  const fs::path bundled = current_executable()->parent_path() / "ffmpeg";
  ASSERT_FALSE(fs::exists(bundled));
  EXPECT_EQ(find_ffprobe(), bundled / "ffprobe.exe");
  EXPECT_EQ(find_ffmpeg(), bundled / "ffmpeg.exe");
}
// Elsewhere the folder beside the program is tested from a program of its own
// (tests/tool_location).
#endif

}  // namespace
}  // namespace tarnwick
