// The picture of one clip for the clip sheet, made by one short ffmpeg run.
#include "tarnwick/cutting/thumbnail.h"

#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/media/frame_grab.h"
#include "tarnwick/media/jpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"

namespace tarnwick {

namespace fs = std::filesystem;

fs::path thumbnail_of(const fs::path& clip) {
  fs::path name = clip.filename();
  name.replace_extension(".jpg");
  return fs::path(kThumbnailFolder) / name;
}

ThumbnailRequest thumbnail_request(const Recording& recording, const ClipPlacement& placed, fs::path picture) {
  const double middle = placed.position + placed.duration / 2.0;
  // A joined clip's middle may lie in a later file than its start.
  std::size_t file = placed.first_file;
  while (file < placed.last_file && file + 1 < recording.file_starts.size() &&
         recording.file_starts[file + 1] <= middle) {
    ++file;
  }
  const double start = file < recording.file_starts.size() ? recording.file_starts[file] : 0.0;
  return ThumbnailRequest{grab_source(recording.files, recording.info, file), middle - start, std::move(picture)};
}

Result<void> make_thumbnail(const ThumbnailRequest& request) {
  std::error_code error;
  fs::create_directories(request.picture.parent_path(), error);
  if (error) {
    return std::unexpected(
        Error::os(fmt::format("cannot create {}", path_text(request.picture.parent_path())), error));
  }
  auto grabbed = extract_frame(request.source, request.seek, true);
  if (!grabbed) return std::unexpected(grabbed.error());
  if (!*grabbed || (*grabbed)->empty()) {
    return std::unexpected(grab_error(request.source, request.seek, "no frame there"));
  }
  auto jpeg = jpeg_of_png(**grabbed);
  if (!jpeg) return std::unexpected(grab_error(request.source, request.seek, jpeg.error().display()));
  return write_whole_file(request.picture, *jpeg);
}

}  // namespace tarnwick
