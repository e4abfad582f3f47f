// One preview frame grabbed by ffmpeg, and the worker loop that answers preview jobs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tarnwick/channel.h"
#include "tarnwick/cutting/cache.h"
#include "tarnwick/error.h"

namespace tarnwick::gui {

/// One frame a job asks for.
struct PreviewFrame {
  FrameKey key;
  double seek = 0.0;  ///< seconds inside the job's file
};

/// A request from the window to a worker: one frame, grabbed on its own, or
/// several of one file, grabbed in one pass (frame_pass.h).
struct PreviewJob {
  std::vector<std::filesystem::path> input_files;  ///< the job's own copy of the file list
  std::size_t file_index = 0;
  std::vector<PreviewFrame> frames;
};

/// A worker's answer: the key of its job and the PNG bytes, null when the grab failed.
struct PreviewResult {
  FrameKey key;
  StoredFrame png;
};


/// Runs ffmpeg once and returns the frame at `seek` of input_files[file_index],
/// 320 pixels wide, as PNG bytes. Safe to call from several threads at once.
Result<FrameBytes> extract_frame(const std::vector<std::filesystem::path>& input_files,
                                 std::size_t file_index, double seek);

/// Answers jobs until the job queue is closed and empty. Every frame of a job
/// gets a result, failed grabs included; a pass that fails is grabbed again
/// frame by frame. A result nobody receives any more is dropped.
void run_preview_worker(Receiver<PreviewJob> jobs, Sender<PreviewResult> results);

}  // namespace tarnwick::gui
