// The picture of one clip for the clip sheet, made by one short ffmpeg run.
#include "tarnwick/cutting/thumbnail.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/cutting/cut.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace tarnwick {

namespace fs = std::filesystem;

fs::path thumbnail_of(const fs::path& clip) {
  fs::path name = clip.filename();
  name.replace_extension(".jpg");
  return fs::path(kThumbnailFolder) / name;
}

Result<void> make_thumbnail(const ThumbnailRequest& request, const StopSignal* stop) {
  // ".partial.jpg" keeps the extension ffmpeg picks its image writer by.
  fs::path written = request.picture;
  written.replace_extension(".partial.jpg");
  std::error_code error;
  fs::create_directories(request.picture.parent_path(), error);
  if (error) {
    return std::unexpected(
        Error::os(fmt::format("cannot create {}", path_text(request.picture.parent_path())), error));
  }
  // The seek stands before -i, so ffmpeg jumps to the key frame before the
  // middle and decodes from there to the very frame. One decoding thread: a
  // picture is a few frames, and the cuts beside it want the cores.
  const std::vector<std::string> args = {
      "-hide_banner", "-nostats", "-loglevel", "error", "-threads", "1",  //
      "-ss", format_seconds(request.at), "-i", path_text(request.clip),
      "-vf", "scale=320:-2", "-frames:v", "1", "-q:v", "4", "-y", path_text(written)};
  Result<CapturedOutput> output = run_captured(find_ffmpeg(), args, stop);
  const auto failed = [&](std::string why) -> Result<void> {
    discard(written);
    return std::unexpected(Error::text(fmt::format("picture of {}: {}", path_text(request.clip), why)));
  };
  if (!output) return failed(output.error().display());
  if (!output->status.success()) {
    std::string why = fmt::format("ffmpeg exited with {}", output->status.render());
    if (const std::size_t end = output->err.find('\n'); end != 0 && !output->err.empty()) {
      why += ": " + output->err.substr(0, end);
    }
    return failed(why);
  }
  if (fs::file_size(written, error) == 0 || error) return failed("ffmpeg wrote no picture");
  fs::rename(written, request.picture, error);
  if (error) return failed(fmt::format("cannot rename {}: {}", path_text(written), error.message()));
  return {};
}

}  // namespace tarnwick
