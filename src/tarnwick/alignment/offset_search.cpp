#include "tarnwick/alignment/offset_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "tarnwick/alignment/timeline.h"

namespace tarnwick {
namespace {

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

/// Where each frame stands in the rhythm of its group of pictures. Encoders
/// make the frames just after a key frame smaller (they refer to a sharp
/// picture) or larger, the same way in every group; with B-frames an anchor
/// carries the change of the frames around it and costs several times what a
/// B-frame costs, and under b-pyramid the B-frame the others lean on costs
/// more again. Without B-frames a frame's place is its count since the key
/// frame, in decoding order; with them, an anchor's is its count of anchors
/// since the key frame (adaptive B-frame placement moves the frames between),
/// and a B-frame's is its place in its run of B-frames after the anchor.
constexpr std::size_t kLongestGroup = 600;
constexpr std::size_t kLongestRun = 16;
constexpr std::size_t kPlaces = kLongestGroup + 1 + kLongestRun + 1;

std::vector<std::size_t> rhythm_places(std::span<const FrameType> types, bool reordered) {
  std::vector<std::size_t> place(types.size(), 0);
  std::size_t since_key = kLongestGroup;
  std::size_t run = 0;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i] == FrameType::Key) {
      since_key = 0;
      run = 0;
    } else if (!reordered || types[i] == FrameType::Anchor) {
      since_key = std::min(since_key + 1, kLongestGroup);
      run = 0;
    } else {
      run = std::min(run + 1, kLongestRun);
      place[i] = kLongestGroup + 1 + run;
      continue;
    }
    place[i] = since_key;
  }
  return place;
}

/// Each non-key frame's size with the rhythm of the group of pictures taken
/// out, which every second or two would otherwise blur where the motion is:
/// scaled by the median size of all frames at its place (rhythm_places)
/// against the median of all.
std::vector<double> steady_sizes(std::span<const VideoFrame> frames, std::span<const std::size_t> place) {
  constexpr std::size_t kFewest = 5;  // places seen less often keep their sizes
  std::vector<std::vector<double>> by_place(kPlaces);
  std::vector<double> all;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].key) continue;
    by_place[place[i]].push_back(static_cast<double>(frames[i].size));
    all.push_back(static_cast<double>(frames[i].size));
  }
  const double overall = median_of(std::move(all));
  std::vector<double> factor(by_place.size(), 1.0);
  for (std::size_t p = 0; p < by_place.size(); ++p) {
    if (by_place[p].size() < kFewest) continue;
    const double typical = median_of(std::move(by_place[p]));
    if (typical > 0.0) factor[p] = overall / typical;
  }
  std::vector<double> sizes(frames.size(), 0.0);
  for (std::size_t i = 0; i < frames.size(); ++i) sizes[i] = static_cast<double>(frames[i].size) * factor[place[i]];
  return sizes;
}

/// Mean steady size per bin of the frames `counted` picks; a bin none of them
/// falls in holds the one before.
template <typename Counted>
std::vector<double> binned(std::span<const VideoFrame> frames, std::span<const double> steady, std::size_t bins,
                           Counted counted) {
  std::vector<double> sum(bins, 0.0);
  std::vector<std::uint32_t> count(bins, 0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const VideoFrame& frame = frames[i];
    if (!counted(i) || !(frame.time >= 0.0)) continue;
    const auto bin = static_cast<std::size_t>(frame.time / kOffsetStep);
    if (bin >= bins) continue;
    sum[bin] += steady[i];
    ++count[bin];
  }
  std::vector<double> series(bins, 0.0);
  // Bins before the first frame take the first value, so the start adds no step.
  double held = 0.0;
  for (std::size_t i = 0; i < bins; ++i) {
    if (count[i] > 0) {
      held = sum[i] / count[i];
      break;
    }
  }
  for (std::size_t i = 0; i < bins; ++i) {
    if (count[i] > 0) held = sum[i] / count[i];
    series[i] = held;
  }
  return series;
}

/// Mean non-key frame size per bin, steadied (steady_sizes). With B-frames
/// the anchors and the B-frames are binned apart and the two series averaged:
/// a bin of 0.1 s holds one anchor or none, so a mean over both would follow
/// how many of each fall in it, not the motion.
std::vector<double> frame_size_series(std::span<const VideoFrame> frames, std::size_t bins) {
  const std::vector<FrameType> types = frame_types(frames);
  const bool reordered = std::ranges::find(types, FrameType::Reordered) != types.end();
  const std::vector<std::size_t> place = rhythm_places(types, reordered);
  const std::vector<double> steady = steady_sizes(frames, place);
  if (!reordered) return binned(frames, steady, bins, [&](std::size_t i) { return !frames[i].key; });
  std::vector<double> anchors = binned(frames, steady, bins, [&](std::size_t i) { return types[i] == FrameType::Anchor; });
  const std::vector<double> others =
      binned(frames, steady, bins, [&](std::size_t i) { return types[i] == FrameType::Reordered; });
  for (std::size_t i = 0; i < bins; ++i) anchors[i] = (anchors[i] + others[i]) / 2.0;
  return anchors;
}

/// A running median, taken once per second over ±half the baseline span and
/// interpolated between: a median of every bin costs too much on a long game
/// and the baseline moves slowly anyway.
std::vector<double> running_median(const std::vector<double>& series) {
  const std::size_t n = series.size();
  const auto stride = static_cast<std::size_t>(std::lround(1.0 / kOffsetStep));
  const auto half = static_cast<std::size_t>(std::lround(kBaselineSeconds / 2.0 / kOffsetStep));
  std::vector<double> knots;
  for (std::size_t at = 0; at < n; at += stride) {
    const std::size_t from = at > half ? at - half : 0;
    const std::size_t to = std::min(n, at + half + 1);
    knots.push_back(median_of(std::vector<double>(series.begin() + static_cast<std::ptrdiff_t>(from),
                                                  series.begin() + static_cast<std::ptrdiff_t>(to))));
  }
  std::vector<double> baseline(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t knot = i / stride;
    const double share = static_cast<double>(i % stride) / static_cast<double>(stride);
    const double next = knot + 1 < knots.size() ? knots[knot + 1] : knots[knot];
    baseline[i] = knots[knot] + share * (next - knots[knot]);
  }
  return baseline;
}

/// One clip as the scoring needs it: its window in bins when C is 0.
struct Window {
  std::int64_t first;  ///< first bin
  std::int64_t end;    ///< one past the last bin
};

/// Prefix sums of m and of j·m over every index a window may reach, the
/// series' own ones in the middle, 0 before it and the full sums after it, so
/// a window reaching outside the recording catches nothing there and the
/// scoring loops need no bounds checks.
class Prefix {
 public:
  Prefix(const std::vector<double>& motion, std::int64_t lowest, std::int64_t highest)
      : lowest_(lowest), sum_(static_cast<std::size_t>(highest - lowest + 1), 0.0), moment_(sum_.size(), 0.0) {
    const auto n = static_cast<std::int64_t>(motion.size());
    double sum = 0.0;
    double moment = 0.0;
    for (std::int64_t k = lowest; k <= highest; ++k) {
      // Entry k holds the sums over bins [0, k).
      if (k > 0 && k <= n) {
        sum += motion[static_cast<std::size_t>(k - 1)];
        moment += static_cast<double>(k - 1) * motion[static_cast<std::size_t>(k - 1)];
      }
      sum_[static_cast<std::size_t>(k - lowest)] = sum;
      moment_[static_cast<std::size_t>(k - lowest)] = moment;
    }
  }

  /// Adds the score of `window` shifted by from, from + 1, … to out[0], out[1], …:
  /// Σ w(j)·m(j), w a triangle over the bins [A, B) that is 1 in the middle,
  /// (j + ½ − A)/h on the left half and (B − j − ½)/h on the right, h = (B − A)/2.
  /// Both halves are linear in j, hence the two prefix sums. The loop walks
  /// the arrays in order, so it runs at memory speed.
  void add_scores(const Window& window, std::int64_t from, std::size_t count, double* out) const {
    const std::int64_t length = window.end - window.first;
    const std::int64_t left_length = (length + 1) / 2;
    const double per_h = 2.0 / static_cast<double>(length);
    const std::size_t at = static_cast<std::size_t>(window.first + from - lowest_);
    const double* sa = sum_.data() + at;
    const double* ma = moment_.data() + at;
    const double* ss = sa + left_length;
    const double* ms = ma + left_length;
    const double* sb = sa + length;
    const double* mb = ma + length;
    const double first = static_cast<double>(window.first + from);
    const double span = static_cast<double>(length);
    for (std::size_t i = 0; i < count; ++i) {
      const double a = first + static_cast<double>(i);
      const double left = (ms[i] - ma[i]) + (0.5 - a) * (ss[i] - sa[i]);
      const double right = (a + span - 0.5) * (sb[i] - ss[i]) - (mb[i] - ms[i]);
      out[i] += (left + right) * per_h;
    }
  }

 private:
  std::int64_t lowest_;
  std::vector<double> sum_;
  std::vector<double> moment_;
};

/// What a window of a given length catches when laid at every position at
/// which its middle lies inside the recording, as a candidate may lay it: the
/// mean and variance of its score, the measure of chance for one clip.
/// Computed once per length.
class ChanceScores {
 public:
  struct Moments {
    double mean = 0.0;
    double variance = 0.0;
  };
  ChanceScores(const Prefix& prefix, std::int64_t bins) : prefix_(prefix), bins_(bins) {}

  Moments of(std::int64_t length) const {
    if (auto known = known_.find(length); known != known_.end()) return known->second;
    Moments moments;
    const std::int64_t positions = bins_;
    if (positions > 0) {
      std::vector<double> scores(static_cast<std::size_t>(positions), 0.0);
      prefix_.add_scores({0, length}, -length / 2, scores.size(), scores.data());
      double sum = 0.0;
      double squares = 0.0;
      for (double score : scores) {
        sum += score;
        squares += score * score;
      }
      moments.mean = sum / static_cast<double>(positions);
      moments.variance = std::max(0.0, squares / static_cast<double>(positions) - moments.mean * moments.mean);
    }
    return known_.emplace(length, moments).first->second;
  }

 private:
  const Prefix& prefix_;
  std::int64_t bins_;
  mutable std::map<std::int64_t, Moments> known_;
};

/// The curve of a search: per stretch of neighbouring candidates the one of
/// highest strength, and the best and the runner-up wherever they are not
/// their stretch's highest (a neighbour may stand out more against chance).
std::vector<CurvePoint> strength_curve(const std::vector<std::int64_t>& steps, const std::vector<double>& strengths,
                                       std::size_t best, std::size_t runner_up) {
  const std::size_t n = strengths.size();
  const std::size_t stretches = std::min(n, kCurvePoints - 2);
  std::vector<std::size_t> kept;
  kept.reserve(stretches + 2);
  for (std::size_t s = 0; s < stretches; ++s) {
    const std::size_t from = s * n / stretches;
    const std::size_t to = (s + 1) * n / stretches;
    std::size_t top = from;
    for (std::size_t i = from; i < to; ++i) {
      if (strengths[i] > strengths[top]) top = i;
    }
    kept.push_back(top);
  }
  for (std::size_t exact : {best, runner_up}) {
    if (exact < n && !std::ranges::binary_search(kept, exact)) kept.insert(std::ranges::upper_bound(kept, exact), exact);
  }
  std::vector<CurvePoint> curve;
  curve.reserve(kept.size());
  for (std::size_t i : kept) curve.push_back({static_cast<double>(steps[i]) * kOffsetStep, strengths[i]});
  return curve;
}

/// Every candidate within kCloseCurveSeconds of `best`.
std::vector<CurvePoint> close_curve(const std::vector<std::int64_t>& steps, const std::vector<double>& strengths,
                                    std::size_t best) {
  const auto reach = static_cast<std::int64_t>(std::llround(kCloseCurveSeconds / kOffsetStep));
  std::vector<CurvePoint> curve;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (std::llabs(steps[i] - steps[best]) > reach) continue;
    curve.push_back({static_cast<double>(steps[i]) * kOffsetStep, strengths[i]});
  }
  return curve;
}

}  // namespace

std::vector<double> motion_series(std::span<const VideoFrame> frames, double total_duration) {
  if (!(total_duration > 0.0)) return {};
  const auto bins = static_cast<std::size_t>(std::ceil(total_duration / kOffsetStep));
  const std::vector<double> sizes = frame_size_series(frames, bins);
  const std::vector<double> baseline = running_median(sizes);
  double scale = median_of(sizes);
  if (!(scale > 0.0)) scale = 1.0;
  // A change of a few bytes is the encoder's own rhythm, not motion: a still
  // picture's frames of ten bytes each would otherwise look as lively as a
  // game. What counts must reach a small share of what a whole picture costs.
  std::vector<double> key_sizes;
  for (const VideoFrame& frame : frames) {
    if (frame.key) key_sizes.push_back(static_cast<double>(frame.size));
  }
  const double floor = kMotionFloorShare * median_of(std::move(key_sizes));
  std::vector<double> motion(bins, 0.0);
  // Both ways: an encoder under rate control may spend fewer bytes on a frame
  // full of motion (it raises the quantiser and drops the grain), not more.
  for (std::size_t i = 0; i < bins; ++i) motion[i] = std::max(0.0, std::abs(sizes[i] - baseline[i]) - floor) / scale;
  // A few huge outliers (an encoder finding its feet in a file's first
  // frames, a flash) must not outweigh many pitches: nothing counts for more
  // than the motion of the top percent of bins.
  std::vector<double> sorted = motion;
  const auto top = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 99 / 100);
  std::nth_element(sorted.begin(), top, sorted.end());
  const double cap = *top;
  for (double& m : motion) m = std::min(m, cap);
  return motion;
}

OffsetSearchResult search_offset(std::span<const VideoFrame> frames, double total_duration,
                                 UtcInstant recording_start, std::span<const ApiClip> clips) {
  OffsetSearchResult result;
  std::vector<double> motion = motion_series(frames, total_duration);
  if (motion.empty() || clips.empty()) return result;

  // Motion less its mean: a window at a chance offset then catches nothing on
  // average, so candidates that keep more clips inside the recording gain no
  // edge over those that leave some outside.
  double mean = 0.0;
  for (double m : motion) mean += m;
  mean /= static_cast<double>(motion.size());
  for (double& m : motion) m -= mean;

  // Positions as the cut computes them, at C = 0; a candidate moves them all by C.
  std::vector<Window> windows;
  std::vector<double> middles;  // seconds, at C = 0
  double longest = 0.0;
  for (const ClipWindow& placed : clip_windows(clips, recording_start, 0.0).windows) {
    const double position = placed.position;
    const double duration = placed.duration;
    if (!(duration > 0.0)) continue;
    // The triangle spans the middle half of the clip: a pitch's motion sits
    // there, and what the clip shows before and after it counts for nothing.
    windows.push_back({std::llround((position + duration / 4.0) / kOffsetStep),
                       std::llround((position + duration * 3.0 / 4.0) / kOffsetStep)});
    if (windows.back().end <= windows.back().first) windows.back().end = windows.back().first + 1;
    middles.push_back(position + duration / 2.0);
    longest = std::max(longest, duration);
  }
  if (windows.empty()) return result;
  std::sort(middles.begin(), middles.end());

  // The offsets at which at least half the clips' middles lie inside the recording.
  const std::size_t needed = (middles.size() + 1) / 2;
  const auto inside = [&](double offset) {
    const auto from = std::lower_bound(middles.begin(), middles.end(), -offset);
    const auto to = std::upper_bound(middles.begin(), middles.end(), total_duration - offset);
    return static_cast<std::size_t>(to - from);
  };
  const auto max_step = static_cast<std::int64_t>(std::llround(kMaxOffsetSearched / kOffsetStep));
  const std::int64_t low =
      std::max(-max_step, static_cast<std::int64_t>(std::floor(-middles.back() / kOffsetStep)));
  const std::int64_t high =
      std::min(max_step, static_cast<std::int64_t>(std::ceil((total_duration - middles.front()) / kOffsetStep)));

  if (low > high) return result;

  // Every index a window reaches, at any candidate or chance position.
  const auto bins = static_cast<std::int64_t>(motion.size());
  std::int64_t lowest = -bins, highest = 2 * bins;
  for (const Window& window : windows) {
    const std::int64_t length = window.end - window.first;
    lowest = std::min({lowest, window.first + low, -length});
    highest = std::max({highest, window.end + high, bins + length});
  }
  const Prefix prefix(motion, lowest, highest);

  // Window by window over the whole range, then the candidates picked out.
  std::vector<double> all(static_cast<std::size_t>(high - low + 1), 0.0);
  for (const Window& window : windows) prefix.add_scores(window, low, all.size(), all.data());
  std::vector<std::int64_t> steps;
  std::vector<double> scores;
  for (std::int64_t step = low; step <= high; ++step) {
    if (inside(static_cast<double>(step) * kOffsetStep) < needed) continue;
    steps.push_back(step);
    scores.push_back(all[static_cast<std::size_t>(step - low)]);
  }
  result.candidates = scores.size();
  if (scores.empty()) return result;

  const std::size_t best = static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  const auto apart = static_cast<std::int64_t>(std::ceil(longest / kOffsetStep));
  std::size_t runner_up = scores.size();
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (std::llabs(steps[i] - steps[best]) <= apart) continue;
    if (runner_up == scores.size() || scores[i] > scores[runner_up]) runner_up = i;
  }

  const double median = median_of(scores);
  std::vector<double> deviations(scores.size());
  for (std::size_t i = 0; i < scores.size(); ++i) deviations[i] = std::abs(scores[i] - median);
  const double spread = 1.4826 * median_of(std::move(deviations));
  const ChanceScores chance(prefix, bins);
  // What the clips inside catch at chance positions, summed for every
  // candidate at once: a window counts for the run of steps at which its
  // middle lies inside the recording, so the sums are built from differences.
  const std::size_t range = static_cast<std::size_t>(high - low + 1);
  std::vector<double> expected_at(range + 1, 0.0);
  std::vector<double> variance_at(range + 1, 0.0);
  std::vector<std::int64_t> inside_at(range + 1, 0);
  for (const Window& window : windows) {
    const std::int64_t middle = (window.first + window.end) / 2;
    const std::int64_t from = std::max(low, -middle);
    const std::int64_t to = std::min(high, bins - 1 - middle);
    if (from > to) continue;
    const ChanceScores::Moments moments = chance.of(window.end - window.first);
    const auto first = static_cast<std::size_t>(from - low);
    const auto past = static_cast<std::size_t>(to - low + 1);
    expected_at[first] += moments.mean;
    expected_at[past] -= moments.mean;
    variance_at[first] += moments.variance;
    variance_at[past] -= moments.variance;
    ++inside_at[first];
    --inside_at[past];
  }
  for (std::size_t i = 1; i < range; ++i) {
    expected_at[i] += expected_at[i - 1];
    variance_at[i] += variance_at[i - 1];
    inside_at[i] += inside_at[i - 1];
  }
  // Two measures of how far a score stands out, and the smaller one counts:
  // against the other candidates' scores (median and MAD), and against what
  // the clips inside would catch at chance positions. The first alone is
  // fooled when nearly all candidates catch nothing (a still picture with a
  // blip or two); the second alone when the pitches come at even intervals.
  const auto strength = [&](std::size_t candidate) {
    if (!(spread > 0.0)) return 0.0;  // scores that do not spread say nothing
    const auto at = static_cast<std::size_t>(steps[candidate] - low);
    const double expected = expected_at[at];
    const double variance = inside_at[at] > 0 ? variance_at[at] : 0.0;
    const double against_others = (scores[candidate] - median) / spread;
    if (!(variance > 0.0)) return 0.0;
    return std::min(against_others, (scores[candidate] - expected) / std::sqrt(variance));
  };

  result.offset = static_cast<double>(steps[best]) * kOffsetStep;
  result.strength = strength(best);
  if (runner_up < scores.size()) {
    result.runner_up_offset = static_cast<double>(steps[runner_up]) * kOffsetStep;
    result.runner_up_strength = strength(runner_up);
  }
  result.found = result.strength >= result.threshold && result.runner_up_strength < kRunnerUpShare * result.strength;
  std::vector<double> strengths(scores.size());
  for (std::size_t i = 0; i < scores.size(); ++i) strengths[i] = strength(i);
  result.curve = strength_curve(steps, strengths, best, runner_up);
  result.close_curve = close_curve(steps, strengths, best);
  return result;
}

}  // namespace tarnwick
