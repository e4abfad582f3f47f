#include "tarnwick/media/input_files.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool names_directory(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// The extension is the text after the last dot; a name whose only dot leads it has none.
std::string extension_of(const fs::path& name) {
  std::string text = path_text(name.filename());
  auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return text.substr(dot + 1);
}

// Byte order of the UTF-8 names: upper case before lower case, 10 before 9.
void sort_by_name(std::vector<fs::path>& files) {
  std::ranges::sort(files, [](const fs::path& a, const fs::path& b) { return path_text(a) < path_text(b); });
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int number_of(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

/// A folder's videos by kind, each in name order.
struct FolderVideos {
  std::vector<fs::path> mp4;
  std::vector<fs::path> mov;
  std::vector<fs::path> transport_streams;
};

Result<FolderVideos> videos_in(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::unexpected(Error::os("cannot list " + path_text(folder), error));
  FolderVideos found;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string extension = ascii_lower(extension_of(entries->path()));
    std::vector<fs::path>* kind = extension == "mp4"                                            ? &found.mp4
                                  : extension == "mov"                                          ? &found.mov
                                  : extension == "mts" || extension == "m2ts" || extension == "ts" ? &found.transport_streams
                                                                                                 : nullptr;
    if (kind == nullptr) continue;
    // A folder, pipe or device named x.mp4 is no video; a link to a file is.
    std::error_code not_a_file;
    if (!entries->is_regular_file(not_a_file)) continue;
    kind->push_back(entries->path());
  }
  sort_by_name(found.mp4);
  sort_by_name(found.mov);
  sort_by_name(found.transport_streams);
  return found;
}

/// The child of `folder` named `name` in any letter case, as a card's FAT file
/// system would find it; empty when there is none.
fs::path child_folder(const fs::path& folder, std::string_view name) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return {};
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (ascii_lower(path_text(entries->path().filename())) != ascii_lower(name)) continue;
    if (names_directory(entries->path())) return entries->path();
  }
  return {};
}

bool holds_videos(const fs::path& folder) {
  auto videos = videos_in(folder);
  // One that cannot be listed is kept, so that listing it says why.
  return !videos || !videos->mp4.empty() || !videos->mov.empty() || !videos->transport_streams.empty();
}

/// The camera recording folders below a card's root that hold videos, as
/// found on it. A camera that formats a card makes every folder it may write
/// (a Sony both its AVCHD and its XAVC S one), so an empty one is no choice.
std::vector<fs::path> card_recording_folders(const fs::path& root) {
  std::vector<fs::path> found;
  for (std::string_view known : kCardRecordingFolders) {
    if (known.starts_with("DCIM/")) continue;
    fs::path at = root;
    std::string_view rest = known;
    while (!at.empty() && !rest.empty()) {
      const auto slash = rest.find('/');
      at = child_folder(at, rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (!at.empty()) found.push_back(at);
  }
  // GoPro numbers its folders 100GOPRO, 101GOPRO, ...
  if (fs::path dcim = child_folder(root, "DCIM"); !dcim.empty()) {
    std::error_code error;
    fs::directory_iterator entries(dcim, error);
    std::vector<fs::path> gopro;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const std::string name = path_text(entries->path().filename());
      if (name.size() == 8 && all_digits(std::string_view(name).substr(0, 3)) &&
          ascii_lower(std::string_view(name).substr(3)) == "gopro" && names_directory(entries->path())) {
        gopro.push_back(entries->path());
      }
    }
    sort_by_name(gopro);
    found.insert(found.end(), gopro.begin(), gopro.end());
  }
  std::erase_if(found, [](const fs::path& folder) { return !holds_videos(folder); });
  return found;
}

std::string shown_below(const fs::path& root, const fs::path& folder) {
  return slashed_path_text(folder.lexically_relative(root));
}

/// Chapters in recording order when every file is a GoPro chapter; the note
/// says so when that is not their name order.
void take_gopro_order(InputFiles& listed) {
  std::vector<std::pair<GoProChapter, fs::path>> chapters;
  for (const fs::path& file : listed.files) {
    auto chapter = gopro_chapter(path_text(file.filename()));
    if (!chapter) return;
    chapters.emplace_back(*chapter, file);
  }
  std::ranges::stable_sort(chapters, [](const auto& a, const auto& b) {
    return std::pair(a.first.recording, a.first.chapter) < std::pair(b.first.recording, b.first.chapter);
  });
  std::vector<fs::path> ordered;
  std::set<int> recordings;
  for (auto& [chapter, file] : chapters) {
    ordered.push_back(file);
    recordings.insert(chapter.recording);
  }
  if (ordered == listed.files) return;
  listed.files = std::move(ordered);
  listed.notes.push_back(fmt::format("Taking GoPro chapters in recording order: {} files in {} recordings",
                                     listed.files.size(), recordings.size()));
}

Result<InputFiles> list_folder(const fs::path& folder, bool look_for_card_folders) {
  auto videos = videos_in(folder);
  if (!videos) return std::unexpected(videos.error());
  InputFiles listed;
  if (!videos->mp4.empty()) {
    listed.files = std::move(videos->mp4);
    take_gopro_order(listed);
  } else if (!videos->mov.empty()) {
    // A folder that holds both keeps to its mp4 files.
    listed.files = std::move(videos->mov);
    listed.took_mov_files = true;
    listed.notes.push_back(fmt::format("Taking {} .mov files: the folder holds no .mp4 files", listed.files.size()));
  } else if (!videos->transport_streams.empty()) {
    listed.files = std::move(videos->transport_streams);
    // Said as the camera wrote it: ".MTS" on a card, ".m2ts" once copied by some tools.
    std::vector<std::string> extensions;
    for (const fs::path& file : listed.files) {
      std::string extension = "." + extension_of(file);
      if (std::ranges::find(extensions, extension) == extensions.end()) extensions.push_back(std::move(extension));
    }
    std::string kinds = extensions.front();
    for (std::size_t i = 1; i < extensions.size(); ++i) kinds += (i + 1 == extensions.size() ? " and " : ", ") + extensions[i];
    listed.notes.push_back(fmt::format("Taking {} {} files: the folder holds no .mp4 or .mov files",
                                       listed.files.size(), kinds));
  } else if (look_for_card_folders) {
    const std::vector<fs::path> folders = card_recording_folders(folder);
    if (folders.size() == 1) {
      auto inside = list_folder(folders.front(), false);
      if (!inside) return std::unexpected(inside.error());
      inside->notes.insert(inside->notes.begin(),
                           fmt::format("Taking the camera's recording folder {} on the card", shown_below(folder, folders.front())));
      return inside;
    }
    if (folders.size() > 1) {
      std::string names;
      for (const fs::path& found : folders) names += (names.empty() ? "" : ", ") + shown_below(folder, found);
      return std::unexpected(Error::text(fmt::format(
          "The card holds {} camera recording folders ({}); give the one to cut as the input", folders.size(), names)));
    }
  }
  if (listed.files.empty()) {
    return std::unexpected(
        Error::text("Input directory contains no video files (no .mp4, .mov, or .mts/.m2ts/.ts files)"));
  }
  return listed;
}

}  // namespace

std::optional<GoProChapter> gopro_chapter(std::string_view file_name) {
  if (file_name.size() != 12 || ascii_lower(file_name.substr(8)) != ".mp4") return std::nullopt;
  const std::string stem = ascii_lower(file_name.substr(0, 8));
  const std::string_view view(stem);
  if (view.starts_with("gopr") && all_digits(view.substr(4))) return GoProChapter{number_of(view.substr(4)), 0};
  if (view[0] == 'g' && (view[1] == 'h' || view[1] == 'x' || view[1] == 'p') && all_digits(view.substr(2))) {
    return GoProChapter{number_of(view.substr(4)), number_of(view.substr(2, 2))};
  }
  return std::nullopt;
}

Result<InputFiles> list_input_files(const fs::path& input) {
  if (names_directory(input)) return list_folder(input, true);
  std::error_code error;
  if (fs::is_regular_file(input, error)) return InputFiles{{input}, false, {}};
  return std::unexpected(Error::text("Input path does not exist"));
}

Result<std::vector<fs::path>> collect_input_files(const fs::path& input) {
  auto listed = list_input_files(input);
  if (!listed) return std::unexpected(listed.error());
  return std::move(listed->files);
}

}  // namespace tarnwick
