// Where the tools are taken from when FFMPEG_PATH names none: the ffmpeg
// folder beside the program, else PATH. The test makes and removes that folder
// beside its own program, so this program is built into a folder of its own:
// beside the other test programs, their lookups would find it while it exists.
#include <gtest/gtest.h>

#include "support/env.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

TEST(ToolLocation, WithoutFfmpegPathUsesTheBundledFolderOrElsePath) {
  // A folder an earlier run left (it crashed in between) goes first.
  const fs::path bundled = current_executable()->parent_path() / "ffmpeg";
  fs::remove_all(bundled);
  for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>("/opt/\xff")}) {
    ScopedEnv env("FFMPEG_PATH", unset);  // not valid UTF-8 counts as unset
    EXPECT_EQ(find_ffprobe(), fs::path("ffprobe"));
  }
  ScopedEnv env("FFMPEG_PATH", std::nullopt);
  EXPECT_EQ(find_ffprobe(), fs::path("ffprobe"));
  fs::create_directory(bundled);
  EXPECT_EQ(find_ffprobe(), bundled / "ffprobe");
  EXPECT_EQ(find_ffmpeg(), bundled / "ffmpeg");
  fs::remove_all(bundled);
}

}  // namespace
}  // namespace tarnwick
