// The preview frame grab: one ffmpeg run per frame, PNG bytes read from its standard
// output; and the workers, which also run the one-pass grabs of many frames.
#include "gui/core/frame_grab.h"

#include <exception>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "gui/core/frame_pass.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::gui {


Result<FrameBytes> extract_frame(const std::vector<std::filesystem::path>& input_files,
                                 std::size_t file_index, double seek) {
  if (input_files.empty()) return std::unexpected(Error::text("no input"));
  if (file_index >= input_files.size()) return std::unexpected(Error::text("segment out of range"));

  // Looked up per frame so a changed FFMPEG_PATH or a newly installed tool is picked up.
  const std::filesystem::path ffmpeg = find_ffmpeg();
  // The seek stands before -i so ffmpeg jumps there before decoding anything.
  const std::vector<std::string> args = {
      "-hide_banner", "-nostats", "-loglevel", "error",  //
      "-ss", format_seconds(seek), "-i", path_text(input_files[file_index]),
      "-vf", "scale=320:-2", "-frames:v", "1",  //
      "-f", "image2pipe", "-vcodec", "png", "-"};
  auto output = run_captured(ffmpeg, args);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(Error::text("ffmpeg frame extraction failed"));
  // The captured bytes become the one shared buffer that cache and window read from.
  const std::string& bytes = output->out;
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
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
