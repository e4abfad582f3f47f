// The recording start and pitch builder the library's and the window's tests
// share: one instant every hand-made recording begins at, and pitches placed
// by their seconds after it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tarnwick/datetime.h"
#include "tarnwick/service/clip.h"

namespace tarnwick::testing {

/// 2024-04-07 21:10:03 UTC, a plain whole second: 17:10:03 on an eastern
/// camera's clock in daylight time, the creation time generated recordings carry.
inline const UtcInstant kRecordingStart{std::chrono::sys_days{std::chrono::year{2024} / 4 / 7} +
                                        std::chrono::hours(21) + std::chrono::minutes(10) + std::chrono::seconds(3)};

/// The instant `seconds` after kRecordingStart, to the millisecond, as the
/// clip-data service writes its times.
inline UtcInstant recording_time(double seconds) {
  return kRecordingStart + std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

/// A pitch from `start_seconds` to `end_seconds` after kRecordingStart.
inline ApiClip make_pitch(std::string play_id, std::uint32_t inning, std::string batter,
                          std::optional<std::uint32_t> pitch, std::optional<std::string> result, double start_seconds,
                          double end_seconds) {
  ApiClip clip;
  clip.play_id = std::move(play_id);
  clip.inning = inning;
  clip.batter_name = std::move(batter);
  clip.pitch_number = pitch;
  clip.pitch_result = std::move(result);
  clip.start_time = recording_time(start_seconds);
  clip.end_time = recording_time(end_seconds);
  return clip;
}

}  // namespace tarnwick::testing
