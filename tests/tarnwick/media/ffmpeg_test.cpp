// Where the tools are taken from, and which files make up the source.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#else

TEST(ToolLocation, WithoutFfmpegPathUsesTheBundledFolderOrElsePath) {
  for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>("/opt/\xff")}) {
    ScopedEnv env("FFMPEG_PATH", unset);  // not valid UTF-8 counts as unset
    EXPECT_EQ(find_ffprobe(), fs::path("ffprobe"));
  }
  ScopedEnv env("FFMPEG_PATH", std::nullopt);
  fs::path bundled = current_executable()->parent_path() / "ffmpeg";
  fs::remove_all(bundled);
  EXPECT_EQ(find_ffprobe(), fs::path("ffprobe"));
  fs::create_directory(bundled);
  EXPECT_EQ(find_ffprobe(), bundled / "ffprobe");
  EXPECT_EQ(find_ffmpeg(), bundled / "ffmpeg");
  fs::remove_all(bundled);
}
#endif

TEST(InputFiles, FolderKeepsMp4FilesInByteOrder) {
  TempDir dir;
  for (const char* name : {"b.mp4", "A.MP4", "c.mov", "notes.txt", "clip10.mp4", "clip2.Mp4", ".mp4", "x.",
                           "\xEF\xBD\x81.mp4", "\xF0\x9F\x98\x80.mp4"}) {
    testing::write_file(dir / text_path(name), "");
  }
  fs::create_directory(dir / "sub");
  auto files = collect_input_files(dir.path());
  ASSERT_TRUE(files) << files.error().display();
  // By UTF-8 bytes: U+FF41 (EF BD 81) before U+1F600 (F0 ...), though in UTF-16
  // the first is FF41 and the second D83D, which would sort the other way.
  std::vector<fs::path> expected = {dir / "A.MP4", dir / "b.mp4", dir / "clip10.mp4", dir / "clip2.Mp4",
                                    dir / text_path("\xEF\xBD\x81.mp4"),
                                    dir / text_path("\xF0\x9F\x98\x80.mp4")};
  EXPECT_EQ(*files, expected);
}

#ifndef _WIN32
// FIFOs and the links this test makes are Linux things.
TEST(InputFiles, OnlyRegularFilesAndLinksToThemAreVideos) {
  TempDir dir;
  testing::write_file(dir / "a.mp4", "");
  fs::create_directory(dir / "folder.mp4");
  fs::create_symlink(dir / "a.mp4", dir / "link.mp4");
  fs::create_directory_symlink(dir / "folder.mp4", dir / "folder-link.mp4");
  fs::create_symlink(dir / "gone.mp4", dir / "dangling.mp4");
  ASSERT_EQ(mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
  auto files = collect_input_files(dir.path());
  ASSERT_TRUE(files) << files.error().display();
  EXPECT_EQ(*files, (std::vector<fs::path>{dir / "a.mp4", dir / "link.mp4"}));

  fs::remove(dir / "a.mp4");  // the link now dangles too: nothing usable is left
  fs::create_directory(dir / "folder.mov");
  ASSERT_EQ(mkfifo((dir / "pipe.MOV").c_str(), 0600), 0);
  auto none = collect_input_files(dir.path());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "Input directory contains no video files (no .mp4 or .mov files)");
}
#endif

TEST(InputFiles, SingleFileAndErrors) {
  TempDir dir;
  testing::write_file(dir / "game.mov", "");
  auto single = collect_input_files(dir / "game.mov");
  ASSERT_TRUE(single);
  EXPECT_EQ(*single, std::vector<fs::path>{dir / "game.mov"});

  auto missing = collect_input_files(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Input path does not exist");
  EXPECT_EQ(missing.error().diagnostic(), "\"Input path does not exist\"");

  fs::create_directory(dir / "empty");
  testing::write_file(dir / "empty" / ".mp4", "");
  testing::write_file(dir / "empty" / "x.mkv", "");
  testing::write_file(dir / "empty" / ".mov", "");
  fs::create_directory(dir / "empty" / "sub.mov");
  fs::create_directory(dir / "empty" / "sub" );
  testing::write_file(dir / "empty" / "sub" / "deeper.MOV", "");  // one level deep only
  auto empty = collect_input_files(dir / "empty");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "Input directory contains no video files (no .mp4 or .mov files)");
}

TEST(InputFiles, FolderWithoutMp4FilesTakesItsMovFilesAndSaysSo) {
  TempDir dir;
  for (const char* name : {"IMG_0002.MOV", "IMG_0001.MOV", "clip.mov", "b.MoV", "notes.txt", "x.mkv"}) {
    testing::write_file(dir / name, "");
  }
  fs::create_directory(dir / "folder.mov");
  auto movs = list_input_files(dir.path());
  ASSERT_TRUE(movs) << movs.error().display();
  EXPECT_TRUE(movs->took_mov_files);
  EXPECT_EQ(movs->files, (std::vector<fs::path>{dir / "IMG_0001.MOV", dir / "IMG_0002.MOV", dir / "b.MoV",
                                                dir / "clip.mov"}));
  EXPECT_EQ(collect_input_files(dir.path()), movs->files);

  // One mp4 beside them and the folder is an mp4 folder, as it always was.
  testing::write_file(dir / "game.MP4", "");
  auto mixed = list_input_files(dir.path());
  ASSERT_TRUE(mixed) << mixed.error().display();
  EXPECT_FALSE(mixed->took_mov_files);
  EXPECT_EQ(mixed->files, std::vector<fs::path>{dir / "game.MP4"});

  // A single file is taken as given and is never a stand-in for anything.
  auto single = list_input_files(dir / "IMG_0001.MOV");
  ASSERT_TRUE(single);
  EXPECT_FALSE(single->took_mov_files);
  EXPECT_EQ(single->files, std::vector<fs::path>{dir / "IMG_0001.MOV"});
}

}  // namespace
}  // namespace tarnwick
