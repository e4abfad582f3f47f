// The preview frame grab: one ffmpeg run per frame (a few for a transport
// stream whose key frames lie far apart), PNG bytes read from its standard output.
#include "tarnwick/media/frame_grab.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/grab_output.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace tarnwick {

namespace {

/// Seconds a grab in a transport stream starts decoding before its seek, each
/// tried when the one before began decoding after the seek. A camcorder puts
/// its key frames a second apart or closer: the first margin serves it, and
/// costs no more than decoding those seconds at preview size. Whole seconds,
/// so the two seeks' texts add up to the one seek's.
constexpr double kTransportMargins[] = {3.0, 15.0, 60.0};

/// What showinfo's time stamps may differ from the seek's by their six figures.
constexpr double kShownTimeSlack = 0.0001;

Result<FrameBytes> png_of(const GrabSource& source, double seek, Result<CapturedOutput> output) {
  if (!output) return std::unexpected(grab_error(source, seek, std::move(output.error())));
  if (!output->status.success()) {
    return std::unexpected(
        grab_error(source, seek, fmt::format("ffmpeg failed (code {})", output->status.render())));
  }
  // The captured bytes become the one shared buffer that cache and window read from.
  const std::string& bytes = output->out;
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

/// A transport stream has no index: ffmpeg's seek lands on a packet near the
/// time, and decoding begins at the next key frame, which may lie seconds
/// after the seek. So the input is sought a margin earlier and the rest of the
/// way is decoded, a trim dropping the frames before the seek; showinfo
/// says where decoding began, and a start past the seek is tried again with
/// a wider margin.
///
/// The times are the file's own (-copyts), the trim at its start time plus
/// the seek: the times ffmpeg gives after an input seek were half a frame off
/// in the Windows build, which then showed the frame after the one sought.
/// Frames before the first key frame reached cannot be decoded; that is no
/// failure here (-max_error_rate 1).
Result<FrameBytes> extract_transport_frame(const std::filesystem::path& ffmpeg, const GrabSource& source,
                                           double seek, bool one_thread) {
  const double start = source.start_time;
  Result<CapturedOutput> output = std::unexpected(Error::text("ffmpeg was not run"));
  for (const double margin : kTransportMargins) {
    const double input_seek = std::max(0.0, seek - margin);
    std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "info", "-max_error_rate", "1",
                                     "-copyts"};
    // From the file's start nothing is passed over.
    if (input_seek > 0.0) args.insert(args.end(), {"-ss", format_seconds(input_seek)});
    if (one_thread) args.insert(args.end(), {"-threads", "1"});  // decoding, before the input
    // The trim drops what an output seek would, before the frames are scaled.
    const std::string filters =
        fmt::format("showinfo=checksum=0,trim=start={},scale=320:-2", fmt::format("{:.6f}", start + seek));
    args.insert(args.end(), {"-i", path_text(source.path), "-vf", filters, "-frames:v", "1",  //
                             "-f", "image2pipe", "-vcodec", "png", "-"});
    output = run_captured(ffmpeg, args);
    if (!output || !output->status.success() || input_seek == 0.0) break;
    // No frame at all: the last key frame may lie before the margin.
    const std::optional<std::vector<ShownFrame>> shown = parse_showinfo(output->err);
    if (shown && !shown->empty() && shown->front().pts_time <= start + seek + kShownTimeSlack) break;
  }
  return png_of(source, seek, std::move(output));
}

}  // namespace

Result<FrameBytes> extract_frame(const GrabSource& source, double seek, bool one_thread) {
  // Looked up per frame so a changed FFMPEG_PATH or a newly installed tool is picked up.
  const std::filesystem::path ffmpeg = find_ffmpeg();
  if (source.transport_stream) return extract_transport_frame(ffmpeg, source, seek, one_thread);
  // The seek stands before -i so ffmpeg jumps there before decoding anything:
  // an indexed file lands on the key frame before the seek, and the frames up
  // to it are decoded and dropped.
  std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "error"};
  if (one_thread) args.insert(args.end(), {"-threads", "1"});  // decoding, before the input
  args.insert(args.end(), {"-ss", format_seconds(seek), "-i", path_text(source.path),  //
                           "-vf", "scale=320:-2", "-frames:v", "1",                 //
                           "-f", "image2pipe", "-vcodec", "png", "-"});
  return png_of(source, seek, run_captured(ffmpeg, args));
}

}  // namespace tarnwick
