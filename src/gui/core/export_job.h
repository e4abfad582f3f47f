// The window's "Export…": the Sportscode timeline for the offset on the
// sliders, and for a recording of several files the joined movie it goes
// with, written into the output folder on a thread of its own, with its own
// progress and "Stop", as a clip job.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/channel.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/clip.h"

namespace tarnwick::gui {

/// The names the exports take in the output folder.
inline constexpr const char* kTimelineName = "timeline.xml";
inline constexpr const char* kGameMovieName = "game.mp4";

struct ExportRequest {
  std::shared_ptr<const Recording> recording;
  std::vector<ApiClip> clips;
  double calibration_offset = 0.0;
  std::filesystem::path output;
  /// What to check when no pitch falls inside the recording (GuiApp::what_to_check).
  std::string what_to_check;
};

class ExportJob {
 public:
  ExportJob() = default;
  /// Stops a running export (its ffmpeg ended, its partial movie removed) and joins it.
  ~ExportJob();
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  /// Starts the export; ignored while one runs.
  void start(ExportRequest request);
  /// Asks the running export to end; what it finished stays.
  void stop();
  bool running() const { return thread_.has_value(); }
  bool stopping() const { return running() && stop_ && stop_->requested(); }
  /// Every frame: takes the progress, and joins the export once it has
  /// ended. True while it runs, so the window draws the next frame.
  bool poll();

  float progress = 0.0f;
  /// What the last export came to: the files written, or why it stopped.
  std::optional<std::string> outcome;
  bool failed = false;

  /// How an export ended, told to the window before its final progress.
  struct End {
    bool failed = false;
    std::string text;
  };

 private:
  std::unique_ptr<StopSignal> stop_;
  std::optional<Receiver<float>> progress_;
  std::optional<Receiver<End>> end_;
  std::optional<std::thread> thread_;
};

}  // namespace tarnwick::gui
