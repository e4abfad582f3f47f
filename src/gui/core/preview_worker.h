// The window's preview jobs and the worker loop that answers them with the
// library's frame grabs (tarnwick/media/frame_grab.h, frame_pass.h).
#pragma once

#include <cstddef>
#include <vector>

#include "gui/core/frame_cache.h"
#include "tarnwick/channel.h"
#include "tarnwick/media/grab_source.h"

namespace tarnwick::gui {

/// One frame a job asks for.
struct PreviewFrame {
  FrameKey key;
  double seek = 0.0;  ///< seconds inside the job's file
};

/// A request from the window to a worker: one frame, grabbed on its own, or
/// several of one file, grabbed in one pass.
struct PreviewJob {
  GrabSource source;          ///< the file, with what the recording's probe learned of it
  std::size_t file_index = 0;  ///< its place in the recording's files
  std::vector<PreviewFrame> frames;
};

/// A worker's answer: the key of its job and the PNG bytes, null when the grab failed.
struct PreviewResult {
  FrameKey key;
  StoredFrame png;
};

/// Answers jobs until the job queue is closed and empty. Every frame of a job
/// gets a result, failed grabs included; a pass that fails is grabbed again
/// frame by frame. A result nobody receives any more is dropped.
void run_preview_worker(Receiver<PreviewJob> jobs, Sender<PreviewResult> results);

}  // namespace tarnwick::gui
