// Which files make up the source, and in which order: folders of mp4, mov
// and transport-stream files, GoPro chapters, and a camera card's root.
#include "tarnwick/media/input_files.h"

#include <string_view>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(InputFiles, FolderKeepsMp4FilesInByteOrder) {
  TempDir dir;
  // The extension counts in any letter case. A file named just .mp4 has no extension in
  // std::filesystem's terms, because a leading dot starts the stem, so it must not be listed.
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
  // Comparing whole lists checks the order too. Capital A sorts before small b, and clip10 before
  // clip2, because bytes are compared and the digits are not read as numbers. The .mov file is
  // left out because .mp4 files are present.
  EXPECT_EQ(*files, expected);
}

#ifndef _WIN32
// FIFOs and the links this test makes are Linux things.
TEST(InputFiles, OnlyRegularFilesAndLinksToThemAreVideos) {
  // Apart from a.mp4 and the link to it, the entries made below have the right extension but the
  // wrong kind: a folder, a link to a folder, a link to nothing and a pipe. The kind is judged
  // after following the link.
  TempDir dir;
  testing::write_file(dir / "a.mp4", "");
  fs::create_directory(dir / "folder.mp4");
  fs::create_symlink(dir / "a.mp4", dir / "link.mp4");
  fs::create_directory_symlink(dir / "folder.mp4", dir / "folder-link.mp4");
  fs::create_symlink(dir / "gone.mp4", dir / "dangling.mp4");
  // A pipe let through would be worse than a bad file: opening one for reading normally waits
  // until something opens it for writing.
  ASSERT_EQ(mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
  auto files = collect_input_files(dir.path());
  ASSERT_TRUE(files) << files.error().display();
  // The link is listed under its own name beside its target; the two are not merged into one
  // input.
  EXPECT_EQ(*files, (std::vector<fs::path>{dir / "a.mp4", dir / "link.mp4"}));

  fs::remove(dir / "a.mp4");  // the link now dangles too: nothing usable is left
  // A folder and a pipe with the .mov extension show that the fallback to .mov files applies the
  // same test of kind.
  fs::create_directory(dir / "folder.mov");
  ASSERT_EQ(mkfifo((dir / "pipe.MOV").c_str(), 0600), 0);
  auto none = collect_input_files(dir.path());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "Input directory contains no video files (no .mp4, .mov, or .mts/.m2ts/.ts files)");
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

  // Each entry put in this folder is refused for its own reason: a bare extension as the name, an
  // unknown extension, a folder named like a video, and a video one level too deep. Together they
  // must count as no input at all.
  fs::create_directory(dir / "empty");
  testing::write_file(dir / "empty" / ".mp4", "");
  testing::write_file(dir / "empty" / "x.mkv", "");
  testing::write_file(dir / "empty" / ".mov", "");
  fs::create_directory(dir / "empty" / "sub.mov");
  fs::create_directory(dir / "empty" / "sub" );
  testing::write_file(dir / "empty" / "sub" / "deeper.MOV", "");  // one level deep only
  auto empty = collect_input_files(dir / "empty");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "Input directory contains no video files (no .mp4, .mov, or .mts/.m2ts/.ts files)");
}

TEST(InputFiles, FolderWithoutMp4FilesTakesItsMovFilesAndSaysSo) {
  TempDir dir;
  for (const char* name : {"IMG_0002.MOV", "IMG_0001.MOV", "clip.mov", "b.MoV", "notes.txt", "x.mkv"}) {
    testing::write_file(dir / name, "");
  }
  fs::create_directory(dir / "folder.mov");
  // list_input_files also reports how the files were chosen, while collect_input_files returns
  // just the paths. The check further down that both give the same files keeps the two from
  // drifting apart.
  auto movs = list_input_files(dir.path());
  ASSERT_TRUE(movs) << movs.error().display();
  EXPECT_TRUE(movs->took_mov_files);
  EXPECT_EQ(movs->files, (std::vector<fs::path>{dir / "IMG_0001.MOV", dir / "IMG_0002.MOV", dir / "b.MoV",
                                                dir / "clip.mov"}));
  EXPECT_EQ(collect_input_files(dir.path()), movs->files);

  // One mp4 beside them and the folder is an mp4 folder, as it always was.
  testing::write_file(dir / "game.MP4", "");
  // The .mp4 replaces the four .mov files instead of joining them, and the flag goes back to
  // false.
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

TEST(InputFiles, TransportStreamsWhenTheFolderHoldsNoMp4OrMovFiles) {
  TempDir dir;
  for (const char* name : {"00001.MTS", "00000.MTS", "00002.m2ts", "notes.txt"}) testing::write_file(dir / name, "");
  auto streams = list_input_files(dir.path());
  ASSERT_TRUE(streams) << streams.error().display();
  EXPECT_EQ(streams->files, (std::vector<fs::path>{dir / "00000.MTS", dir / "00001.MTS", dir / "00002.m2ts"}));
  // The note gives the number of files taken and names the extensions as the folder spells them,
  // here .MTS in capitals and .m2ts in small letters.
  EXPECT_EQ(streams->notes,
            std::vector<std::string>{"Taking 3 .MTS and .m2ts files: the folder holds no .mp4 or .mov files"});

  // A .mov beside them wins, as an .mp4 beside .mov files does.
  testing::write_file(dir / "IMG_0001.MOV", "");
  // The kinds are ranked .mp4, .mov, then transport streams, and the first kind present is taken
  // alone, so a single .mov drops three streams.
  auto movs = list_input_files(dir.path());
  ASSERT_TRUE(movs);
  EXPECT_EQ(movs->files, std::vector<fs::path>{dir / "IMG_0001.MOV"});
}

TEST(InputFiles, GoProChaptersInRecordingOrder) {
  struct Case {
    const char* title;
    std::vector<const char*> names;
    std::vector<const char*> expected;
    const char* note;  ///< empty: none
  };
  // The sort goes by the last four digits, the recording, and then by the two digits before them,
  // the chapter. GH010050, GH020050 and GH010051 are thus (50, 1), (50, 2) and (51, 1), whereas
  // name order would put GH010051 second. The note appears only where the result differs from name
  // order, which is why the GX row has none. One foreign name turns chapter sorting off for the
  // whole folder.
  const std::vector<Case> cases = {
      {"a battery change interleaves two recordings",
       {"GH010050.MP4", "GH010051.MP4", "GH020050.MP4"},
       {"GH010050.MP4", "GH020050.MP4", "GH010051.MP4"},
       "Taking GoPro chapters in recording order: 3 files in 2 recordings"},
      {"older models: GOPR is chapter 0, then GP01, in any letter case",
       {"GP010007.mp4", "GOPR0007.MP4", "GP010006.MP4", "gopr0006.mp4"},
       {"gopr0006.mp4", "GP010006.MP4", "GOPR0007.MP4", "GP010007.mp4"},
       "Taking GoPro chapters in recording order: 4 files in 2 recordings"},
      {"HEVC chapters of one recording are already in order: no note",
       {"GX020012.MP4", "GX010012.MP4"},
       {"GX010012.MP4", "GX020012.MP4"},
       ""},
      {"one file that is not a chapter keeps the whole folder in name order",
       {"GH010051.MP4", "GH020050.MP4", "GH010050.MP4", "intro.mp4"},
       {"GH010050.MP4", "GH010051.MP4", "GH020050.MP4", "intro.mp4"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const char* name : c.names) testing::write_file(dir / name, "");
    auto listed = list_input_files(dir.path());
    ASSERT_TRUE(listed) << listed.error().display();
    std::vector<fs::path> expected;
    for (const char* name : c.expected) expected.push_back(dir / name);
    EXPECT_EQ(listed->files, expected);
    // An empty note in the row means the list must hold no notes, not one empty note.
    EXPECT_EQ(listed->notes, std::string(c.note).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
  }
  // Each name misses the pattern in one place: a digit too few, an unknown second letter, and an
  // extension other than .MP4.
  EXPECT_FALSE(gopro_chapter("GH01005.MP4"));
  EXPECT_FALSE(gopro_chapter("GA010050.MP4"));
  EXPECT_FALSE(gopro_chapter("GH010050.MOV"));
}

TEST(InputFiles, CardRootGivesTheCameraRecordingFolder) {
  // A row describes a card by its files and gives either the expected files and notes or an error.
  // When the error is set, the other two are not looked at.
  struct Case {
    const char* title;
    std::vector<const char*> files;  ///< below the card's root; a folder when it ends in '/'
    std::vector<const char*> expected;
    std::vector<const char*> notes;
    const char* error = "";
  };
  // A recording folder is a candidate only when it holds videos. The empty CLIP folder therefore
  // leaves AVCHD as the sole choice, while two filled GoPro folders are an error that names both
  // and are not joined. If no candidate holds a video, the ordinary message about missing videos
  // is given. Once a folder is chosen, the usual rules apply inside it, so its note comes first
  // and any note on .MTS files or chapters follows.
  const std::vector<Case> cases = {
      {"a Sony or Panasonic AVCHD card",
       {"PRIVATE/AVCHD/BDMV/STREAM/00001.MTS", "PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", "PRIVATE/AVCHD/BDMV/INDEX.BDM",
        "DCIM/100MSDCF/DSC0001.JPG"},
       {"PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", "PRIVATE/AVCHD/BDMV/STREAM/00001.MTS"},
       {"Taking the camera's recording folder PRIVATE/AVCHD/BDMV/STREAM on the card",
        "Taking 2 .MTS files: the folder holds no .mp4 or .mov files"}},
      {"a card in lower case, as a copy may name it",
       {"avchd/bdmv/stream/00000.mts"},
       {"avchd/bdmv/stream/00000.mts"},
       {"Taking the camera's recording folder avchd/bdmv/stream on the card",
        "Taking 1 .mts files: the folder holds no .mp4 or .mov files"}},
      {"Sony XAVC S",
       {"PRIVATE/M4ROOT/CLIP/C0002.MP4", "PRIVATE/M4ROOT/CLIP/C0001.MP4", "PRIVATE/M4ROOT/CLIP/C0001M01.XML"},
       {"PRIVATE/M4ROOT/CLIP/C0001.MP4", "PRIVATE/M4ROOT/CLIP/C0002.MP4"},
       {"Taking the camera's recording folder PRIVATE/M4ROOT/CLIP on the card"}},
      {"a GoPro card, chapters in recording order",
       {"DCIM/100GOPRO/GH010050.MP4", "DCIM/100GOPRO/GH010051.MP4", "DCIM/100GOPRO/GH020050.MP4",
        "DCIM/100GOPRO/GH010050.LRV", "MISC/version.txt"},
       {"DCIM/100GOPRO/GH010050.MP4", "DCIM/100GOPRO/GH020050.MP4", "DCIM/100GOPRO/GH010051.MP4"},
       {"Taking the camera's recording folder DCIM/100GOPRO on the card",
        "Taking GoPro chapters in recording order: 3 files in 2 recordings"}},
      {"a Sony card formatted for both kinds, with AVCHD recordings only: the empty folder is no choice",
       {"PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", "PRIVATE/M4ROOT/CLIP/", "PRIVATE/M4ROOT/MEDIAPRO.XML"},
       {"PRIVATE/AVCHD/BDMV/STREAM/00000.MTS"},
       {"Taking the camera's recording folder PRIVATE/AVCHD/BDMV/STREAM on the card",
        "Taking 1 .MTS files: the folder holds no .mp4 or .mov files"}},
      {"two GoPro folders: the user chooses",
       {"DCIM/100GOPRO/GH010050.MP4", "DCIM/101GOPRO/GH010051.MP4"},
       {},
       {},
       "The card holds 2 camera recording folders (DCIM/100GOPRO, DCIM/101GOPRO); give the one to cut as the input"},
      {"a recording folder without videos",
       {"BDMV/STREAM/readme.txt"},
       {},
       {},
       "Input directory contains no video files (no .mp4, .mov, or .mts/.m2ts/.ts files)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const char* file : c.files) {
      // The trailing slash is the only way for a row to make a folder with nothing in it, and the
      // file-writing step must be skipped for it.
      if (std::string_view(file).ends_with('/')) {
        fs::create_directories(dir / file);
        continue;
      }
      // The parent folders have to exist before the file can be written.
      fs::create_directories((dir / file).parent_path());
      testing::write_file(dir / file, "");
    }
    auto listed = list_input_files(dir.path());
    // Tests the first character, so the default empty string means the row expects a listing.
    if (*c.error) {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error().display(), c.error);
      continue;
    }
    ASSERT_TRUE(listed) << listed.error().display();
    std::vector<fs::path> expected;
    // The rows write paths with forward slashes; this turns them into the platform's own
    // separator, which changes nothing outside Windows.
    for (const char* file : c.expected) expected.push_back(dir / fs::path(file).make_preferred());
    EXPECT_EQ(listed->files, expected);
    // The notes become strings first, so the comparison is by text and not by pointer. Unlike the
    // paths they are not converted, so a note must show the folder with forward slashes on Windows
    // too.
    EXPECT_EQ(listed->notes, std::vector<std::string>(c.notes.begin(), c.notes.end()));
  }
}

}  // namespace
}  // namespace tarnwick
