// The offset search over frame lists made up in memory: what counts as motion,
// and when a best offset is trusted. Games made with ffmpeg are in
// offset_finder_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/alignment/offset_search.h"

namespace tarnwick {
namespace {

const UtcInstant kStart = std::chrono::sys_days{std::chrono::April / 7 / 2024} + std::chrono::hours(21);

struct Synthetic {
  std::vector<VideoFrame> frames;
  std::vector<ApiClip> clips;
};

/// A 25 fps game: non-key frames of about 1000 bytes, a key frame every 2 s,
/// and 3000 more bytes a frame during a 2 s burst in the middle of each clip
/// window (8 s). `gaps` are the seconds from one pitch to the next; the list's
/// times are off by `error`, so that a calibration offset of `error` is right.
Synthetic synthetic_game(double seconds, const std::vector<double>& gaps, double error, std::uint32_t seed = 7) {
  std::vector<double> windows;
  double at = 5.0;
  for (std::size_t i = 0; at + 8.0 <= seconds; ++i) {
    windows.push_back(at);
    at += gaps[i % gaps.size()];
  }
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-150.0, 150.0);
  Synthetic game;
  for (int n = 0; n < static_cast<int>(seconds * 25); ++n) {
    const double t = n / 25.0;
    const bool key = n % 50 == 0;
    double size = key ? 20000.0 : 1000.0 + noise(random);
    for (double window : windows) {
      if (!key && t >= window + 3.0 && t < window + 5.0) size += 3000.0;
    }
    game.frames.push_back({t, static_cast<std::uint64_t>(size), key});
  }
  for (double window : windows) {
    ApiClip clip;
    clip.start_time = kStart + std::chrono::milliseconds(std::llround((window - error) * 1000.0));
    clip.end_time = clip.start_time + std::chrono::seconds(8);
    game.clips.push_back(clip);
  }
  return game;
}

/// Gaps of 12 to 32 s drawn at random, as a game's are: no stretch of the
/// list repeats another, so only one offset lines every clip up.
std::vector<double> uneven_gaps() {
  std::mt19937 random(3);
  std::vector<double> gaps(200);
  for (double& gap : gaps) gap = std::uniform_real_distribution<double>(12.0, 32.0)(random);
  return gaps;
}
const std::vector<double> kUnevenGaps = uneven_gaps();

/// The same game as an encoder with adaptive B-frames writes it, in decoding
/// order: after each anchor (4000 bytes) come the 0 to 3 B-frames (800 bytes)
/// shown before it, as many as the encoder chose; during a burst every frame
/// is twice its size. A 0.1 s bin then holds one anchor or none, by chance.
Synthetic b_frame_game(double seconds, const std::vector<double>& gaps, double error, bool bursts) {
  Synthetic game = synthetic_game(seconds, gaps, error);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> noise(-100.0, 100.0);
  const auto frame = [&](int n, double base) {
    const double t = n / 25.0;
    double size = base + noise(random);
    for (const ApiClip& clip : game.clips) {
      const double window = std::chrono::duration<double>(clip.start_time - kStart).count() + error;
      if (bursts && base < 10000.0 && t >= window + 3.0 && t < window + 5.0) size *= 2.0;
    }
    return VideoFrame{t, static_cast<std::uint64_t>(size), base > 10000.0};
  };
  std::vector<VideoFrame> frames;
  const int count = static_cast<int>(seconds * 25);
  for (int at = 0; at < count;) {
    frames.push_back(frame(at, 20000.0));
    const int next_key = std::min(count, at + 50);
    while (at + 1 < next_key) {
      const int anchor = std::min(next_key - 1, at + 1 + static_cast<int>(random() % 4));
      frames.push_back(frame(anchor, 4000.0));
      for (int b = at + 1; b < anchor; ++b) frames.push_back(frame(b, 800.0));
      at = anchor;
    }
    at = next_key;
  }
  game.frames = std::move(frames);
  return game;
}

TEST(OffsetSearch, BFramesPlacedAtTheEncodersWillAreNotMotion) {
  const Synthetic still = b_frame_game(600.0, kUnevenGaps, 47.3, false);
  const std::vector<double> motion = motion_series(still.frames, 600.0);
  ASSERT_EQ(motion.size(), 6000u);
  EXPECT_LT(*std::ranges::max_element(motion), 0.05);
  EXPECT_FALSE(search_offset(still.frames, 600.0, kStart, still.clips).found);

  const Synthetic game = b_frame_game(600.0, kUnevenGaps, 47.3, true);
  const OffsetSearchResult result = search_offset(game.frames, 600.0, kStart, game.clips);
  EXPECT_TRUE(result.found);
  EXPECT_NEAR(result.offset, 47.3, 0.15);
}

TEST(OffsetSearch, FindsTheClockErrorOfASyntheticGame) {
  for (double error : {0.0, 47.3, -183.6, 3725.4}) {
    const Synthetic game = synthetic_game(600.0, kUnevenGaps, error);
    const OffsetSearchResult result = search_offset(game.frames, 600.0, kStart, game.clips);
    EXPECT_TRUE(result.found) << error;
    EXPECT_NEAR(result.offset, error, 0.15);
    EXPECT_GT(result.strength, result.threshold);
    EXPECT_GT(std::abs(result.runner_up_offset - result.offset), 8.0);
    EXPECT_LT(result.runner_up_strength, kRunnerUpShare * result.strength);
  }
}

TEST(OffsetSearch, KeyFramesAndBitrateStepsAreNotMotion) {
  // Nothing moves: small non-key frames, big key frames every 2 s, and the
  // bitrate doubling at 200 s and creeping up by half from 400 s to 500 s.
  std::vector<VideoFrame> frames;
  for (int n = 0; n < 600 * 25; ++n) {
    const double t = n / 25.0;
    double size = t < 200.0 ? 1000.0 : 2000.0;
    size += std::clamp(t - 400.0, 0.0, 100.0) * 10.0;
    frames.push_back({t, static_cast<std::uint64_t>(n % 50 == 0 ? 40000.0 : size), n % 50 == 0});
  }
  const std::vector<double> motion = motion_series(frames, 600.0);
  ASSERT_EQ(motion.size(), 6000u);
  double most = 0.0;
  std::size_t where = 0;
  for (std::size_t i = 0; i < motion.size(); ++i) {
    // The step itself may leave a trace of up to a second while the baseline turns.
    if (i >= 1990 && i <= 2010) continue;
    if (motion[i] > most) {
      most = motion[i];
      where = i;
    }
  }
  EXPECT_LT(most, 0.01) << "at bin " << where;
}

TEST(OffsetSearch, MotionIsMeasuredAgainstTheRecordingsOwnLevel) {
  // The same game at ten times the bitrate gives the same motion series.
  const Synthetic game = synthetic_game(300.0, kUnevenGaps, 0.0);
  std::vector<VideoFrame> richer = game.frames;
  for (VideoFrame& frame : richer) frame.size *= 10;
  const std::vector<double> a = motion_series(game.frames, 300.0);
  const std::vector<double> b = motion_series(richer, 300.0);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9) << i;
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 1.0);
}

TEST(OffsetSearch, EvenlySpacedPitchesLeaveTheOffsetOpen) {
  // Every pitch 20 s after the last: shifting the list by 20 s lines up all
  // but one clip again, so the video cannot tell the two offsets apart.
  const Synthetic game = synthetic_game(600.0, {20.0}, 47.3);
  const OffsetSearchResult result = search_offset(game.frames, 600.0, kStart, game.clips);
  EXPECT_FALSE(result.found);
  EXPECT_NEAR(std::abs(result.runner_up_offset - result.offset), 20.0, 0.5);
  EXPECT_GE(result.runner_up_strength, kRunnerUpShare * result.strength);
}

TEST(OffsetSearch, AStillPictureOrNoClipsFindNothing) {
  std::vector<VideoFrame> still;
  for (int n = 0; n < 300 * 25; ++n) still.push_back({n / 25.0, n % 50 == 0 ? 9000u : 40u, n % 50 == 0});
  const Synthetic game = synthetic_game(300.0, kUnevenGaps, 12.0);
  const OffsetSearchResult flat = search_offset(still, 300.0, kStart, game.clips);
  EXPECT_FALSE(flat.found);
  EXPECT_EQ(flat.strength, 0.0);

  const OffsetSearchResult none = search_offset(game.frames, 300.0, kStart, {});
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.candidates, 0u);
}

TEST(OffsetSearch, CandidatesKeepHalfTheClipsInsideAndStayWithinSixHours) {
  // Clips listed 10 hours after the recording: no candidate within ±6 h
  // brings half of them in.
  const Synthetic game = synthetic_game(300.0, kUnevenGaps, -36000.0);
  EXPECT_EQ(search_offset(game.frames, 300.0, kStart, game.clips).candidates, 0u);
  // Offsets from (about) −middle of the last clip to T − middle of the first,
  // less those that leave more than half outside.
  const Synthetic near = synthetic_game(300.0, kUnevenGaps, 0.0);
  const OffsetSearchResult result = search_offset(near.frames, 300.0, kStart, near.clips);
  EXPECT_GT(result.candidates, 2000u);
  EXPECT_LT(result.candidates, 4000u);
}

const CurvePoint* point_at(const std::vector<CurvePoint>& curve, double offset) {
  const auto at = std::ranges::find_if(curve, [&](const CurvePoint& p) { return std::abs(p.offset - offset) < 1e-9; });
  return at == curve.end() ? nullptr : &*at;
}

TEST(OffsetSearch, TheCurveIsThinnedToItsPeaksAndKeepsBestAndRunnerUpExact) {
  // A refused game (even gaps) has a runner-up worth seeing; a found one too.
  for (const Synthetic& game : {synthetic_game(600.0, kUnevenGaps, 47.3), synthetic_game(600.0, {20.0}, 47.3)}) {
    const OffsetSearchResult result = search_offset(game.frames, 600.0, kStart, game.clips);
    ASSERT_GT(result.candidates, kCurvePoints);
    const std::vector<CurvePoint>& curve = result.curve;
    EXPECT_LE(curve.size(), kCurvePoints);
    EXPECT_GE(curve.size(), kCurvePoints - 2);
    EXPECT_TRUE(std::ranges::is_sorted(curve, {}, &CurvePoint::offset));
    const CurvePoint* best = point_at(curve, result.offset);
    const CurvePoint* runner_up = point_at(curve, result.runner_up_offset);
    ASSERT_TRUE(best && runner_up);
    EXPECT_EQ(best->strength, result.strength);
    EXPECT_EQ(runner_up->strength, result.runner_up_strength);
    EXPECT_EQ(std::ranges::max(curve, {}, &CurvePoint::strength).offset, result.offset);

    // The close curve holds every candidate within a minute of the best, and
    // each of them is topped by the point the thinned curve keeps for its stretch.
    const std::vector<CurvePoint>& close = result.close_curve;
    ASSERT_EQ(close.size(), 1201u);
    EXPECT_NEAR(close.front().offset, result.offset - kCloseCurveSeconds, 1e-6);
    EXPECT_EQ(point_at(close, result.offset)->strength, result.strength);
    const double stretch = (curve.back().offset - curve.front().offset) / static_cast<double>(curve.size() - 1);
    for (const CurvePoint& exact : close) {
      double top = -HUGE_VAL;
      for (const CurvePoint& kept : curve) {
        if (std::abs(kept.offset - exact.offset) <= stretch + kOffsetStep) top = std::max(top, kept.strength);
      }
      ASSERT_GE(top, exact.strength - 1e-9) << exact.offset;
    }
  }
}

TEST(OffsetSearch, AFewCandidatesAreAllOnTheCurve) {
  const Synthetic game = synthetic_game(60.0, kUnevenGaps, 3.0);
  const OffsetSearchResult result = search_offset(game.frames, 60.0, kStart, game.clips);
  ASSERT_GT(result.candidates, 0u);
  ASSERT_LE(result.candidates, kCurvePoints);
  ASSERT_EQ(result.curve.size(), result.candidates);
  for (std::size_t i = 1; i < result.curve.size(); ++i) {
    EXPECT_NEAR(result.curve[i].offset - result.curve[i - 1].offset, kOffsetStep, 1e-6);
  }
}

TEST(OffsetSearch, FramesOfLaterFilesAreShiftedToWhereTheirFileBegins) {
  const std::vector<std::vector<VideoFrame>> files = {{{0.0, 10, true}, {1.5, 20, false}},
                                                      {{0.0, 30, true}, {0.04, 40, false}}};
  const std::vector<double> starts = end_to_end_starts(std::vector<double>{2.0, 3.0});
  EXPECT_EQ(starts, (std::vector<double>{0.0, 2.0}));
  const std::vector<VideoFrame> laid = lay_frames_on_timeline(files, starts);
  ASSERT_EQ(laid.size(), 4u);
  EXPECT_EQ(laid[2].time, 2.0);
  EXPECT_DOUBLE_EQ(laid[3].time, 2.04);
  EXPECT_EQ(laid[3].size, 40u);
  EXPECT_TRUE(laid[2].key);
}

}  // namespace
}  // namespace tarnwick
