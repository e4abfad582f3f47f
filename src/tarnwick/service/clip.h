// Client of the clip-data service: one game's pitch list as ApiClip records.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/clip_error.h"
#include "tarnwick/datetime.h"

namespace tarnwick {

/// What a tracking unit's row tells of a pitch beyond the service's list.
/// Every field may be missing from a row; texts are empty when they are.
struct PitchTracking {
  std::string pitcher;
  std::string pitch_type;          ///< TaggedPitchType, else AutoPitchType
  std::optional<double> speed;     ///< RelSpeed, miles per hour at release
  std::optional<std::uint32_t> balls;
  std::optional<std::uint32_t> strikes;
  std::optional<std::uint32_t> outs;
  std::string half_inning;         ///< "Top" or "Bottom"

  friend bool operator==(const PitchTracking&, const PitchTracking&) = default;
};

/// One pitch as the service lists it, or as a pitch file on disk gives it.
struct ApiClip {
  std::string play_id;
  std::string batter_name;
  std::uint32_t inning = 0;
  std::optional<std::uint32_t> pitch_number;
  std::optional<std::string> pitch_result;
  UtcInstant start_time;
  UtcInstant end_time;
  /// Only a tracking unit's export has these; the service's lists do not.
  std::optional<PitchTracking> tracking;

  friend bool operator==(const ApiClip&, const ApiClip&) = default;
};

inline constexpr std::chrono::milliseconds kDefaultFetchTimeout{10'000};

/// The service's base URL: TARNWICK_API_URL when set, else the compiled-in default.
std::string configured_base_url();

/// One client for one Game PK, meant for a single fetch.
class ClipClient {
 public:
  explicit ClipClient(std::uint32_t game_pk,
                      std::chrono::milliseconds timeout = kDefaultFetchTimeout);
  ClipClient(std::string base_url, std::uint32_t game_pk,
             std::chrono::milliseconds timeout = kDefaultFetchTimeout);

  const std::string& base_url() const { return base_url_; }
  std::uint32_t game_pk() const { return game_pk_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::string base_url_;
  std::uint32_t game_pk_;
  std::chrono::milliseconds timeout_;
};

/// GET {base_url}/api/{game_pk}/clips. Never returns an empty list: no clips is NotFound.
std::expected<std::vector<ApiClip>, ClipFetchError> fetch_clips(const ClipClient& client);

}  // namespace tarnwick
