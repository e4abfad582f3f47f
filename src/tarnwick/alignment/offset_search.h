// Finding the calibration offset from the video itself: every pitch is a
// burst of motion, encoders spend their bytes on motion, so the offset at
// which the clip windows catch the most motion in their middles is the one
// that lines the pitch clock up with the camera's. Pure arithmetic over
// frame sizes already read; reading them is offset_finder's.
#pragma once

#include <span>
#include <vector>

#include "tarnwick/datetime.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

/// Width of one motion bin and the step between candidate offsets, in seconds.
inline constexpr double kOffsetStep = 0.1;
/// Candidates are never further than this from a camera clock that is right.
inline constexpr double kMaxOffsetSearched = 6.0 * 3600.0;
/// The strength a best offset must reach to count as found. Chosen from
/// bench/find_offset.sh: above every null game's best, below the pitch games'.
inline constexpr double kOffsetStrengthThreshold = 7.0;
/// The runner-up must stay below this share of the best's strength: two
/// offsets almost as good mean the video cannot tell them apart.
inline constexpr double kRunnerUpShare = 0.7;

/// Most points a search's curve holds: enough for a plot as wide as a screen.
inline constexpr std::size_t kCurvePoints = 2000;

/// How far on either side of the best the close curve reaches, in seconds.
inline constexpr double kCloseCurveSeconds = 60.0;

/// One point of the strength against candidate offset.
struct CurvePoint {
  double offset = 0.0;
  double strength = 0.0;
};

struct OffsetSearchResult {
  double offset = 0.0;            ///< C, the best calibration offset, a multiple of kOffsetStep
  /// S: how far the best score stands out, the smaller of (score − median) /
  /// (1.4826 · MAD) over all candidates and (score − chance mean) / chance
  /// deviation of the clips inside at that offset; 0 when scores do not spread.
  double strength = 0.0;
  double runner_up_offset = 0.0;  ///< C2: the best offset more than one clip length away from C
  double runner_up_strength = 0.0;
  bool found = false;             ///< S ≥ threshold and S2 < kRunnerUpShare · S
  double threshold = kOffsetStrengthThreshold;
  std::size_t candidates = 0;     ///< how many offsets were scored
  /// The candidates in order of offset, at most kCurvePoints: every one when
  /// they are few, else the highest-scoring of each stretch of neighbours;
  /// the best and the runner-up always, exact.
  std::vector<CurvePoint> curve;
  /// Every candidate within kCloseCurveSeconds of the best, in order: the
  /// close look at the peak that the thinned curve cannot give.
  std::vector<CurvePoint> close_curve;
};

/// Motion per 0.1 s bin over [0, total_duration): how far the mean size of
/// the non-key frames shown in the bin (each scaled against the typical size
/// at its place after the last key frame; a bin without one holds the last
/// value; with B-frames, the mean of anchors and B-frames taken apart, each
/// at its place among its own type) lies from a running median over
/// kBaselineSeconds, either way, less
/// a floor of kMotionFloorShare of a key frame, in units of the recording's
/// median frame size, capped at its 99th percentile.
/// Key frames and slow changes of bitrate (light, exposure, an encoder's rate
/// control) count for nothing.
std::vector<double> motion_series(std::span<const VideoFrame> frames, double total_duration);

inline constexpr double kBaselineSeconds = 30.0;
/// Changes smaller than this share of the median key frame's size are not motion.
inline constexpr double kMotionFloorShare = 0.002;

/// Scores every candidate offset C (a multiple of kOffsetStep within
/// ±kMaxOffsetSearched at which at least half the clips' middles lie inside
/// the recording) by the motion the clip windows catch, each window weighted
/// as a triangle that peaks in its middle; returns the best and the runner-up.
/// `frames` carry times on the recording's timeline (file starts added), in
/// decoding order.
/// A clip's position is (start − recording_start) + C, as the cut places it.
OffsetSearchResult search_offset(std::span<const VideoFrame> frames, double total_duration,
                                 UtcInstant recording_start, std::span<const ApiClip> clips);

}  // namespace tarnwick
