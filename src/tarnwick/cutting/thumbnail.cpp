// The picture of one clip for the clip sheet, made by one short ffmpeg run,
// or by the clip's own cut as its second output.
#include "tarnwick/cutting/thumbnail.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/media/frame_grab.h"
#include "tarnwick/media/jpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"
#include "tarnwick/text.h"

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

namespace {

Result<void> create_folder_of(const fs::path& picture) {
  std::error_code error;
  fs::create_directories(picture.parent_path(), error);
  if (error) {
    return std::unexpected(Error::os(fmt::format("cannot create {}", path_text(picture.parent_path())), error));
  }
  return {};
}

}  // namespace

Result<void> write_thumbnail(const fs::path& picture, std::string_view jpeg) {
  if (auto created = create_folder_of(picture); !created) return created;
  return write_whole_file(picture, jpeg);
}

Result<std::string> thumbnail_jpeg(const ThumbnailRequest& request, std::string_view png) {
  if (png.empty()) return std::unexpected(grab_error(request.source, request.seek, "no frame there"));
  auto jpeg = jpeg_of_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  if (!jpeg) return std::unexpected(grab_error(request.source, request.seek, jpeg.error().display()));
  return std::move(*jpeg);
}

Result<void> make_thumbnail(const ThumbnailRequest& request) {
  // The folder first: a run whose pictures all fail still leaves it, as it leaves the page.
  if (auto created = create_folder_of(request.picture); !created) return created;
  auto grabbed = extract_frame(request.source, request.seek, true);
  if (!grabbed) return std::unexpected(grabbed.error());
  const std::string_view png = *grabbed ? std::string_view(reinterpret_cast<const char*>((*grabbed)->data()),
                                                           (*grabbed)->size())
                                        : std::string_view();
  auto jpeg = thumbnail_jpeg(request, png);
  if (!jpeg) return std::unexpected(jpeg.error());
  return write_thumbnail(request.picture, *jpeg);
}

std::optional<SideOutput> thumbnail_arguments(const ThumbnailRequest& request, double frame_interval) {
  if (request.source.transport_stream) return std::nullopt;
  // extract_frame's own seek and decoding, so the frame is the one its grab
  // gives. The input ends a few frames past the seek: ffmpeg goes on decoding
  // an input after the output it feeds has its one frame, to the file's end
  // if nothing stops it. Any frame at or after the seek lies within them.
  const double reach = frame_interval > 0.0 ? std::max(0.1, 4.0 * frame_interval) : 1.0;
  SideOutput arguments;
  arguments.input = {"-threads", "1", "-ss", format_seconds(request.seek), "-t", format_seconds(reach),
                     "-i", path_text(request.source.path)};
  // One encoding thread: a thread per core, each set up for a single small
  // picture, cost more than the encoding (5 ms a picture, measured).
  arguments.output = {"-map", "1:v:0", "-vf", "scale=320:-2", "-frames:v", "1", "-threads", "1",  //
                      "-f", "image2pipe", "-vcodec", "png", "-"};
  return arguments;
}

}  // namespace tarnwick
