// Which files make up the source, and in which order: a folder's videos as
// cameras write them (phones' .mov files, GoPro chapters, a camcorder's
// transport streams), found also from the root of the camera's memory card.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick {

/// The folders below a memory card's root where cameras keep their
/// recordings, as they are shown to the user.
inline constexpr std::string_view kCardRecordingFolders[] = {
    "PRIVATE/AVCHD/BDMV/STREAM", "AVCHD/BDMV/STREAM", "BDMV/STREAM", "PRIVATE/M4ROOT/CLIP", "DCIM/NNNGOPRO"};

/// The source files, and what the programs tell the user about how they were chosen.
struct InputFiles {
  /// In recording order, never empty.
  std::vector<std::filesystem::path> files;
  /// A folder without .mp4 files, whose .mov files were taken instead.
  bool took_mov_files = false;
  /// Lines for standard output on how the files were chosen ("Taking 2 .mov files…").
  std::vector<std::string> notes;
};

/// One file as given, or a folder's videos one level deep (any letter case):
/// its .mp4 files; without any, its .mov files; without those, its .mts,
/// .m2ts and .ts files. A folder with none of them that is a memory card's
/// root gives the files of the camera's recording folder on it, when it has
/// exactly one. Files are taken in byte order of their names, except a folder
/// of GoPro chapters, which is taken in recording order (see gopro_order).
Result<InputFiles> list_input_files(const std::filesystem::path& input);

/// list_input_files without the notes.
Result<std::vector<std::filesystem::path>> collect_input_files(const std::filesystem::path& input);

/// A GoPro file name's recording and chapter: GHCCNNNN.MP4, GXCCNNNN.MP4 and
/// GPCCNNNN.MP4 are chapter CC of recording NNNN, GOPRNNNN.MP4 its chapter 0
/// (any letter case).
struct GoProChapter {
  int recording = 0;
  int chapter = 0;
};
std::optional<GoProChapter> gopro_chapter(std::string_view file_name);

}  // namespace tarnwick
