#include "tarnwick/alignment/alignment_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using Color = std::array<std::uint8_t, 3>;
constexpr Color kBackground{24, 26, 30};
constexpr Color kPanel{36, 39, 45};
constexpr Color kGap{70, 34, 34};
constexpr Color kMotion{175, 180, 190};
constexpr Color kFileEdge{220, 190, 60};
constexpr Color kBand{70, 140, 230};
constexpr Color kCurve{200, 205, 215};
constexpr Color kBest{80, 210, 110};
constexpr Color kRunnerUp{240, 150, 50};
constexpr Color kThreshold{220, 70, 70};
constexpr Color kText{230, 232, 236};

constexpr int kMargin = 10;
constexpr int kStripHeight = 150;
constexpr int kCurveHeight = 170;
constexpr int kCaptionHeight = 22;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Owns the picture while it is painted. Pixel (x, y) starts at byte (y * width + x) * 4.
class Canvas {
 public:
  Canvas(int width, int height) : image_{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)} {
    fill({0, 0, width, height}, kBackground);
  }

  /// Paints `color` over the part of `r` inside the picture, `alpha` of the way.
  void fill(Rect r, Color color, double alpha = 1.0) {
    // Clipping to the picture lets callers pass rectangles that stick out; an empty or negative
    // size paints nothing.
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(image_.width, r.x + r.w), y1 = std::min(image_.height, r.y + r.h);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* p = &image_.pixels[(std::size_t(y) * image_.width + x) * 4];
        // Moves each channel towards the colour by alpha, which must lie in 0 to 1: a 36 painted
        // with 70 at 0.35 becomes 47.9, rounded to 48.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(p[c] + alpha * (color[c] - p[c])));
        p[3] = 255;
      }
    }
  }

  /// Text in stb's small bitmap font, each of its dots `scale` pixels wide.
  void text(int x, int y, const std::string& line, Color color, int scale = 2) {
    // A quad takes 64 bytes and a character several quads, so the buffer grows with the line; stb
    // stops when it is full.
    std::vector<char> quads(line.size() * 300 + 64);
    std::string copy = line;
    const int count = stb_easy_font_print(0, 0, copy.data(), nullptr, quads.data(), static_cast<int>(quads.size()));
    constexpr std::size_t kVertex = 16;  // x, y, z as floats and four bytes of colour
    for (int q = 0; q < count; ++q) {
      float xs[4], ys[4];
      for (int v = 0; v < 4; ++v) {
        const char* vertex = quads.data() + (std::size_t(q) * 4 + v) * kVertex;
        std::memcpy(&xs[v], vertex, sizeof(float));
        std::memcpy(&ys[v], vertex + sizeof(float), sizeof(float));
      }
      // Taking the extremes of the four corners makes their order irrelevant.
      const float left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
      const float top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
      fill({x + static_cast<int>(left * scale), y + static_cast<int>(top * scale),
            static_cast<int>((right - left) * scale), static_cast<int>((bottom - top) * scale)},
           color);
    }
  }

  // Moves the pixels out, so nothing may be painted on the canvas afterwards.
  RgbaImage take() { return std::move(image_); }

 private:
  RgbaImage image_;
};

/// The x of `value` inside `area` when [from, to) spans its width.
int x_of(const Rect& area, double value, double from, double to) {
  // The caller must ensure that to differs from from. With x 10 and width 600, 150 in [0, 300)
  // gives 310, while 300 itself gives 610, one past the right edge.
  return area.x + static_cast<int>(std::floor((value - from) / (to - from) * area.w));
}

// Layers go from back to front: panel, gaps, motion, pitch bands, file edges.
void draw_strip(Canvas& canvas, const Rect& area, const AlignmentPlot& plot) {
  canvas.fill(area, kPanel);
  const double total = plot.total_duration;
  if (!(total > 0.0)) return;
  // Where no file is, the strip is dim red: a gap, or the end before the last file ends.
  for (std::size_t k = 0; k + 1 < plot.file_starts.size() && k < plot.file_durations.size(); ++k) {
    const double end = plot.file_starts[k] + plot.file_durations[k];
    if (plot.file_starts[k + 1] > end) {
      const int from = x_of(area, end, 0.0, total), to = x_of(area, plot.file_starts[k + 1], 0.0, total);
      // At least one pixel, so that a gap too short for the scale still shows.
      canvas.fill({from, area.y, std::max(1, to - from), area.h}, kGap);
    }
  }
  const std::vector<double> columns = column_maxima(plot.motion, kOffsetStep, 0.0, total, std::size_t(area.w));
  // Bars are scaled to the highest column, which gets area.h - 4 pixels. The tiny floor prevents a
  // division by zero when there is no motion at all.
  const double top = std::max(1e-9, *std::max_element(columns.begin(), columns.end()));
  for (int c = 0; c < area.w; ++c) {
    const int h = static_cast<int>(std::lround(columns[std::size_t(c)] / top * (area.h - 4)));
    canvas.fill({area.x + c, area.y + area.h - h, 1, h}, kMotion);
  }
  for (const PitchBand& band : plot.bands) {
    if (band.end <= 0.0 || band.start >= total) continue;
    const int from = x_of(area, std::max(0.0, band.start), 0.0, total);
    const int to = x_of(area, std::min(total, band.end), 0.0, total);
    // A weak tint keeps the motion visible under the band; the stronger line marks where it
    // starts.
    canvas.fill({from, area.y, std::max(1, to - from), area.h}, kBand, 0.35);
    canvas.fill({from, area.y, 1, area.h}, kBand, 0.8);
  }
  for (std::size_t k = 1; k < plot.file_starts.size(); ++k) {
    canvas.fill({x_of(area, plot.file_starts[k], 0.0, total), area.y, 1, area.h}, kFileEdge);
  }
}

/// Strength against offset over [from, to): the highest point in each column
/// drawn up (or down) from zero, the threshold across, the best and the
/// runner-up as upright lines.
void draw_curve(Canvas& canvas, const Rect& area, std::span<const CurvePoint> curve,
                const OffsetSearchResult& search, double from, double to) {
  canvas.fill(area, kPanel);
  if (curve.empty() || !(to > from)) return;
  // The range includes zero and a quarter more than the threshold, so both lines fit even when the
  // curve stays below them.
  double low = 0.0, high = search.threshold * 1.25;
  for (const CurvePoint& point : curve) {
    low = std::min(low, point.strength);
    high = std::max(high, point.strength);
  }
  const auto y_of = [&](double strength) {
    // y grows downwards, so high lands on the top row. With high 10, low -2 and 170 rows, strength
    // 8 lies 28 rows down and zero 141.
    return area.y + static_cast<int>(std::lround((high - strength) / (high - low) * (area.h - 1)));
  };
  // Minus infinity marks a column without points, as zero is a real strength.
  std::vector<double> column(std::size_t(area.w), -HUGE_VAL);
  for (const CurvePoint& point : curve) {
    const int x = x_of(area, point.offset, from, to) - area.x;
    if (x < 0 || x >= area.w) continue;
    column[std::size_t(x)] = std::max(column[std::size_t(x)], point.strength);
  }
  const int zero = y_of(0.0);
  for (int x = 0; x < area.w; ++x) {
    if (column[std::size_t(x)] == -HUGE_VAL) continue;
    const int y = y_of(column[std::size_t(x)]);
    // The extra pixel keeps a strength of zero visible.
    canvas.fill({area.x + x, std::min(y, zero), 1, std::abs(zero - y) + 1}, kCurve);
  }
  canvas.fill({area.x, y_of(search.threshold), area.w, 1}, kThreshold);
  const auto mark = [&](double offset, Color color) {
    const int x = x_of(area, offset, from, to);
    // fill clips to the picture, not to this area, so without the check a mark outside the range
    // could land on the neighbouring plot.
    if (x >= area.x && x < area.x + area.w) canvas.fill({x - 1, area.y, 3, area.h}, color, 0.8);
  };
  // The best is painted last and stays on top where the two meet.
  mark(search.runner_up_offset, kRunnerUp);
  mark(search.offset, kBest);
}

}  // namespace

RgbaImage draw_alignment_plot(const AlignmentPlot& plot, int width) {
  // The minimum of 240 leaves each of the two curve plots at least 105 pixels.
  width = std::max(width, 4 * kMargin + 200);
  const bool curves = plot.search && !plot.search->curve.empty();
  const int height = kMargin + kCaptionHeight + kStripHeight + kMargin +
                     (curves ? kCaptionHeight + kCurveHeight + kMargin : 0);
  Canvas canvas(width, height);
  const int inner = width - 2 * kMargin;

  canvas.text(kMargin, kMargin, fmt::format("Motion over {}s, {} pitches", format_seconds(plot.total_duration),
                                            plot.bands.size()), kText);
  const Rect strip{kMargin, kMargin + kCaptionHeight, inner, kStripHeight};
  draw_strip(canvas, strip, plot);
  if (!curves) return canvas.take();

  const OffsetSearchResult& search = *plot.search;
  const int top = strip.y + strip.h + kMargin;
  const int half = (inner - kMargin) / 2;
  canvas.text(kMargin, top,
              fmt::format("Strength by offset: best {}s at {:.1f}, next {}s at {:.1f}, needs {:.1f} ({})",
                          format_seconds(search.offset), search.strength, format_seconds(search.runner_up_offset),
                          search.runner_up_strength, search.threshold, search.found ? "found" : "refused"),
              kText);
  const Rect whole{kMargin, top + kCaptionHeight, half, kCurveHeight};
  // Takes the pixel lost in halving: at width 801, inner is 781 and half 385, so this plot gets
  // 386.
  const Rect close{kMargin * 2 + half, top + kCaptionHeight, inner - half - kMargin, kCurveHeight};
  // The range is half-open, so one step is added to keep the last point inside. The curve must be
  // ordered by offset.
  draw_curve(canvas, whole, search.curve, search, search.curve.front().offset,
             search.curve.back().offset + kOffsetStep);
  // Without a close curve the whole one is used, and draw_curve drops the points outside the
  // window.
  const std::span<const CurvePoint> near =
      search.close_curve.empty() ? std::span<const CurvePoint>(search.curve) : search.close_curve;
  draw_curve(canvas, close, near, search, search.offset - kCloseCurveSeconds,
             search.offset + kCloseCurveSeconds + kOffsetStep);
  return canvas.take();
}

// Encodes into memory first, so a failed encoding never touches the file. stb may deliver the data
// in several pieces, hence the appending.
Result<void> write_png(const fs::path& file, const RgbaImage& image) {
  std::string bytes;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (image.width <= 0 || image.height <= 0 ||
      !stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
    return std::unexpected(Error::text(fmt::format("cannot encode the picture for {}", path_text(file))));
  }
  return write_whole_file(file, bytes);
}

Result<void> write_alignment_plot(const std::filesystem::path& file, const Recording& recording,
                                  std::span<const VideoFrame> frames, std::span<const ApiClip> clips, double offset,
                                  const OffsetSearchResult* search) {
  const double total = recording.timeline_end();
  const std::vector<double> motion = motion_series(frames, total);
  AlignmentPlot plot;
  plot.motion = motion;
  plot.total_duration = total;
  plot.file_starts = recording.file_starts;
  plot.file_durations = recording.info.file_durations;
  plot.bands = pitch_bands(clips, recording.info.recording_start, offset);
  plot.search = search;
  return write_png(file, draw_alignment_plot(plot));
}

}  // namespace tarnwick
