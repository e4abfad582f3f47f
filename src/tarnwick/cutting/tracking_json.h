// A tracked pitch's fields as JSON, written alike by the run's report and the
// clip sheet's data. Kept apart from run_report.h, which the programs include
// without the JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include "tarnwick/service/clip.h"

namespace tarnwick {

/// The pitcher, pitch type, speed, count, outs and half inning; null where
/// the row had none.
nlohmann::json tracking_json(const PitchTracking& tracking);

}  // namespace tarnwick
