// What a preview grab knows of the file it grabs from, all of it read by the
// recording's probe, so that a grab runs ffmpeg alone; and the bytes it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/media/probe_report.h"

namespace tarnwick {

/// PNG bytes, written once and then shared read-only between threads.
using FrameBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

/// One file of a recording as the grabs need it.
struct GrabSource {
  std::filesystem::path path;
  /// Where the file's time stamps begin (format start_time), which -ss counts from.
  double start_time = 0.0;
  /// The first video stream's ticks, which a pass rounds its seeks into.
  std::optional<TimeBase> time_base = std::nullopt;
  /// A transport stream has no index: a seek lands near the time, perhaps after the key frame before it.
  bool transport_stream = false;
};

/// files[index] with what the probe learned of it (`info`, one entry per file);
/// index < files.size(). A fact the probe did not record is left at its default.
GrabSource grab_source(const std::vector<std::filesystem::path>& files, const VideoInfo& info,
                       std::size_t index);

/// "frame at 12.300s of GAME/a.mp4: WHAT": every error of a grab says which frame it is.
Error grab_error(const GrabSource& source, double seek, std::string_view what);

/// A failure of the run itself (ffmpeg missing) named the same way, its kind kept.
Error grab_error(const GrabSource& source, double seek, Error error);

}  // namespace tarnwick
