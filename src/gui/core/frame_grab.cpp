// The preview frame grab: one ffmpeg run per frame (a few for a transport stream
// whose key frames lie far apart), PNG bytes read from its standard output;
// and the workers, which also run the one-pass grabs of many frames.
#include "gui/core/frame_grab.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "gui/core/frame_pass.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/mp4_boxes.h"
#include "tarnwick/media/ts_index.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::gui {

namespace {

/// Seconds a grab in a transport stream starts decoding before its seek, each
/// tried when the one before began decoding after the seek. A camcorder puts
/// its key frames a second apart or closer: the first margin serves it, and
/// costs no more than decoding those seconds at preview size. Whole seconds,
/// so the two seeks' texts add up to the one seek's.
constexpr double kTransportMargins[] = {3.0, 15.0, 60.0};

/// What showinfo's time stamps may differ from the seek's by their six figures.
constexpr double kShownTimeSlack = 0.0001;

/// The time of the first frame that showinfo logged, in the file's own
/// seconds; none when it logged none.
std::optional<double> first_shown_time(std::string_view log) {
  const std::size_t line = log.find("[Parsed_showinfo");
  if (line == std::string_view::npos) return std::nullopt;
  const std::size_t at = log.find(" pts_time:", line);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view text = log.substr(at + std::strlen(" pts_time:"));
  // from_chars, as the window's locale may write its decimals with a comma.
  double time = 0.0;
  if (std::from_chars(text.data(), text.data() + text.size(), time).ec != std::errc{}) return std::nullopt;
  return time;
}

Result<FrameBytes> png_of(Result<CapturedOutput> output) {
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(Error::text("ffmpeg frame extraction failed"));
  // The captured bytes become the one shared buffer that cache and window read from.
  const std::string& bytes = output->out;
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

/// Where the file's time stamps begin (ffprobe's format start_time), which a
/// seek counts from.
Result<double> transport_start_time(const std::string& file) {
  auto output = run_captured(find_ffprobe(), {"-v", "error", "-show_entries", "format=start_time", "-of",
                                              "default=noprint_wrappers=1:nokey=1", file});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(Error::text(fmt::format("ffprobe failed to read the start time of {}", file)));
  // A container without a start time ("N/A") adds nothing to the seek.
  std::string_view text = output->out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text == "N/A" || text.empty()) return 0.0;
  double start = 0.0;
  if (std::from_chars(text.data(), text.data() + text.size(), start).ec != std::errc{}) {
    return std::unexpected(Error::text(fmt::format("unreadable start time \"{}\" of {}", text, file)));
  }
  return start;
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
Result<FrameBytes> extract_transport_frame(const std::filesystem::path& ffmpeg, const std::string& file,
                                           double seek) {
  const Result<double> start = transport_start_time(file);
  if (!start) return std::unexpected(start.error());
  Result<CapturedOutput> output = std::unexpected(Error::text("ffmpeg was not run"));
  for (const double margin : kTransportMargins) {
    const double input_seek = std::max(0.0, seek - margin);
    std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "info", "-max_error_rate", "1",
                                     "-copyts"};
    // From the file's start nothing is passed over.
    if (input_seek > 0.0) args.insert(args.end(), {"-ss", format_seconds(input_seek)});
    // The trim drops what an output seek would, before the frames are scaled.
    const std::string filters =
        fmt::format("showinfo=checksum=0,trim=start={},scale=320:-2", fmt::format("{:.6f}", *start + seek));
    args.insert(args.end(), {"-i", file, "-vf", filters, "-frames:v", "1",  //
                             "-f", "image2pipe", "-vcodec", "png", "-"});
    output = run_captured(ffmpeg, args);
    if (!output || !output->status.success() || input_seek == 0.0) break;
    // No frame at all: the last key frame may lie before the margin.
    const std::optional<double> began = first_shown_time(output->err);
    if (began && *began <= *start + seek + kShownTimeSlack) break;
  }
  return png_of(std::move(output));
}

bool is_transport_stream_file(const std::filesystem::path& file) {
  auto source = FileSource::open(file);
  return source && is_transport_stream(*source);
}

}  // namespace

Result<FrameBytes> extract_frame(const std::vector<std::filesystem::path>& input_files,
                                 std::size_t file_index, double seek) {
  if (input_files.empty()) return std::unexpected(Error::text("no input"));
  if (file_index >= input_files.size()) return std::unexpected(Error::text("segment out of range"));

  // Looked up per frame so a changed FFMPEG_PATH or a newly installed tool is picked up.
  const std::filesystem::path ffmpeg = find_ffmpeg();
  const std::filesystem::path& file = input_files[file_index];
  if (is_transport_stream_file(file)) return extract_transport_frame(ffmpeg, path_text(file), seek);
  // The seek stands before -i so ffmpeg jumps there before decoding anything:
  // an indexed file lands on the key frame before the seek, and the frames up
  // to it are decoded and dropped.
  const std::vector<std::string> args = {
      "-hide_banner", "-nostats", "-loglevel", "error",  //
      "-ss", format_seconds(seek), "-i", path_text(file),
      "-vf", "scale=320:-2", "-frames:v", "1",  //
      "-f", "image2pipe", "-vcodec", "png", "-"};
  return png_of(run_captured(ffmpeg, args));
}

namespace {

/// The job's frames, null where a grab failed. One bad job must never take a
/// worker down: whatever goes wrong is a failed frame.
std::vector<StoredFrame> grab_job(const PreviewJob& job) {
  std::vector<StoredFrame> pngs(job.frames.size());
  try {
    if (job.frames.size() > 1) {
      std::vector<double> seeks;
      for (const PreviewFrame& frame : job.frames) seeks.push_back(frame.seek);
      if (auto pass = extract_frames(job.input_files, job.file_index, seeks)) return std::move(*pass);
    }
    // A single frame, or a pass that failed: each frame is grabbed as it always was.
    for (std::size_t i = 0; i < job.frames.size(); ++i) {
      if (auto frame = extract_frame(job.input_files, job.file_index, job.frames[i].seek)) pngs[i] = *frame;
    }
  } catch (const std::exception&) {
  }
  return pngs;
}

}  // namespace

void run_preview_worker(Receiver<PreviewJob> jobs, Sender<PreviewResult> results) {
  while (std::optional<PreviewJob> job = jobs.recv()) {
    std::vector<StoredFrame> pngs = grab_job(*job);
    // A closed result queue means the window is gone; the worker still drains its jobs.
    for (std::size_t i = 0; i < job->frames.size(); ++i) {
      (void)results.send(PreviewResult{job->frames[i].key, std::move(pngs[i])});
    }
  }
}

}  // namespace tarnwick::gui
