#include "tarnwick/cutting/tracking_json.h"

namespace tarnwick {

nlohmann::json tracking_json(const PitchTracking& tracking) {
  return {{"pitcher", tracking.pitcher},
          {"pitch_type", tracking.pitch_type},
          {"speed", or_null(tracking.speed)},
          {"balls", or_null(tracking.balls)},
          {"strikes", or_null(tracking.strikes)},
          {"outs", or_null(tracking.outs)},
          {"half_inning", tracking.half_inning}};
}

}  // namespace tarnwick
