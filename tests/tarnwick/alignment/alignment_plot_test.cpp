// What the motion strip shows and the picture the command line writes: the
// columns keep every burst, the bands sit where the cut would place the clips,
// and the PNG file is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support/temp_dir.h"
#include "tarnwick/alignment/alignment_plot.h"
#include "tarnwick/alignment/motion_columns.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(MotionColumns, EachColumnKeepsTheLargestValueItCovers) {
  // Ten bins of 0.1 s: one spike at bin 3, a smaller one at bin 8.
  const std::vector<double> series = {0, 0, 0, 5, 0, 0, 0, 0, 2, 0};
  struct Case {
    double from, to;
    std::size_t columns;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {0.0, 1.0, 1, {5}},                 // zoomed out: the spike survives
      {0.0, 1.0, 2, {5, 2}},              // each half its own top
      {0.3, 0.4, 2, {5, 5}},              // narrower than a bin: the bin it lies in
      {-1.0, 0.0, 2, {0, 0}},             // before the recording
      {0.5, 1.5, 2, {2, 0}},              // past its end
      {0.0, 1.0, 10, {0, 0, 0, 5, 0, 0, 0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = column_maxima(series, 0.1, c.from, c.to, c.columns);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << c.from << " " << i;
  }
}

const UtcInstant kStart = std::chrono::sys_days{std::chrono::April / 7 / 2024} + std::chrono::hours(21);

std::vector<ApiClip> clips_at(std::initializer_list<double> seconds) {
  std::vector<ApiClip> clips;
  for (double at : seconds) {
    ApiClip clip;
    clip.start_time = kStart + std::chrono::milliseconds(std::llround(at * 1000.0));
    clip.end_time = clip.start_time + std::chrono::seconds(8);
    clips.push_back(clip);
  }
  return clips;
}

TEST(MotionColumns, BandsSitWhereTheCutPlacesTheClipsAndMoveWithTheOffset) {
  const std::vector<ApiClip> clips = clips_at({30.0, 10.0, 52.5});
  const std::vector<PitchBand> at_zero = pitch_bands(clips, kStart, 0.0);
  ASSERT_EQ(at_zero.size(), 3u);
  EXPECT_DOUBLE_EQ(at_zero[1].start, 10.0);
  EXPECT_DOUBLE_EQ(at_zero[1].end, 18.0);
  const std::vector<PitchBand> moved = pitch_bands(clips, kStart, -4.5);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(moved[i].start, at_zero[i].start - 4.5);
  EXPECT_TRUE(pitch_bands({}, kStart, 0.0).empty());
}

/// The pixel at (x, y) as 0xRRGGBB.
std::uint32_t rgb(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

TEST(AlignmentPlot, DrawsTheBandsOverTheStripAndTheCurveRowAfterASearch) {
  std::vector<double> motion(1000, 0.0);  // 100 s
  const std::vector<double> starts = {0.0, 60.0};
  const std::vector<double> durations = {50.0, 40.0};  // a gap from 50 s to 60 s
  AlignmentPlot plot;
  plot.motion = motion;
  plot.total_duration = 100.0;
  plot.file_starts = starts;
  plot.file_durations = durations;
  plot.bands = {{20.0, 30.0}};
  const RgbaImage bare = draw_alignment_plot(plot, 1020);
  ASSERT_EQ(bare.width, 1020);
  ASSERT_EQ(bare.pixels.size(), std::size_t(bare.width) * bare.height * 4);
  // The strip spans x 10..1010, 10 px per second; sample its middle row.
  const int y = 10 + 22 + 75;
  const std::uint32_t plain = rgb(bare, 110, y);
  EXPECT_NE(rgb(bare, 260, y), plain);  // inside the band
  EXPECT_EQ(rgb(bare, 360, y), plain);  // past it
  EXPECT_NE(rgb(bare, 560, y), plain);  // in the gap
  EXPECT_NE(rgb(bare, 260, y), rgb(bare, 560, y));

  OffsetSearchResult search;
  search.offset = 1.0;
  search.strength = 9.0;
  search.runner_up_offset = -20.0;
  search.runner_up_strength = 3.0;
  search.curve = {{-30.0, 0.5}, {-20.0, 3.0}, {1.0, 9.0}, {30.0, 1.0}};
  plot.search = &search;
  const RgbaImage searched = draw_alignment_plot(plot, 1020);
  EXPECT_GT(searched.height, bare.height);
  // The strip is the same picture with or without the curve under it.
  EXPECT_TRUE(std::equal(bare.pixels.begin(), bare.pixels.begin() + std::ptrdiff_t(bare.width) * (y + 1) * 4,
                         searched.pixels.begin()));
}

TEST(AlignmentPlot, WritesAWholePngOrSaysWhyNot) {
  testing::TempDir dir;
  RgbaImage image{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200)};
  ASSERT_TRUE(write_png(dir / "a.png", image));
  std::ifstream in(dir / "a.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(bytes[19], 3);  // width, big-endian
  EXPECT_EQ(bytes[23], 2);  // height
  EXPECT_FALSE(fs::exists(dir / "a.png.partial"));

  const auto refused = write_png(dir / "missing" / "a.png", image);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("a.png.partial"), std::string::npos) << refused.error().display();
}

}  // namespace
}  // namespace tarnwick
