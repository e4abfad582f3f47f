// The alignment of a whole game as one picture, for the command line: the
// motion strip with every pitch's clip window on it, and under it the offset
// search's curve over its whole range and close to the best. Drawn into
// memory by the library itself, so it needs no window and looks the same on
// every machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "tarnwick/alignment/motion_columns.h"
#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/service/clip.h"
#include "tarnwick/error.h"

namespace tarnwick {

inline constexpr int kPlotWidth = 1600;

struct AlignmentPlot {
  std::span<const double> motion;          ///< one value per kOffsetStep from 0
  double total_duration = 0.0;             ///< seconds the strip spans
  std::span<const double> file_starts;     ///< where each file begins on the timeline
  std::span<const double> file_durations;  ///< and how long it runs: the rest is a gap
  std::vector<PitchBand> bands;            ///< the clip windows at the offset used
  const OffsetSearchResult* search = nullptr;  ///< none when the offset was given
};

/// Pixels row by row from the top, four bytes each (red, green, blue, alpha).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

/// The strip on top, and the curve row under it when there was a search.
RgbaImage draw_alignment_plot(const AlignmentPlot& plot, int width = kPlotWidth);

/// Writes `image` as a PNG file, under a temporary name first.
Result<void> write_png(const std::filesystem::path& file, const RgbaImage& image);

/// Draws the alignment of `clips` on `recording` at `offset` into `file`:
/// the motion of `frames` (as read_frames_on_timeline lays them), the files
/// and their gaps, the clip windows, and the search's curve when there was one.
Result<void> write_alignment_plot(const std::filesystem::path& file, const Recording& recording,
                                  std::span<const VideoFrame> frames, std::span<const ApiClip> clips, double offset,
                                  const OffsetSearchResult* search);

}  // namespace tarnwick
