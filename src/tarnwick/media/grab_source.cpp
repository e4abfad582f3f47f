// A grab's file from the probe's record of it, and the errors that name the frame.
#include "tarnwick/media/grab_source.h"

#include <utility>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

std::string frame_name(const GrabSource& source, double seek) {
  return fmt::format("frame at {}s of {}", format_seconds(seek), path_text(source.path));
}

}  // namespace

GrabSource grab_source(const std::vector<std::filesystem::path>& files, const VideoInfo& info,
                       std::size_t index) {
  GrabSource source{.path = files[index]};
  if (index < info.file_start_times.size()) source.start_time = info.file_start_times[index];
  if (index < info.file_time_bases.size()) source.time_base = info.file_time_bases[index];
  if (index < info.file_transport_streams.size()) source.transport_stream = info.file_transport_streams[index];
  return source;
}

Error grab_error(const GrabSource& source, double seek, std::string_view what) {
  return Error::text(fmt::format("{}: {}", frame_name(source, seek), what));
}

Error grab_error(const GrabSource& source, double seek, Error error) {
  return std::move(error).with_context(frame_name(source, seek));
}

}  // namespace tarnwick
