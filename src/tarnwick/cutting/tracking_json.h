// A tracked pitch's fields as JSON, written alike by the run's report and the
// clip sheet's data, and the null both write for a value a pitch lacks. Kept apart from run_report.h, which the programs include
// without the JSON library.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "tarnwick/service/clip.h"

namespace tarnwick {

/// The value, or null for none.
template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

/// The pitcher, pitch type, speed, count, outs and half inning; null where
/// the row had none.
nlohmann::json tracking_json(const PitchTracking& tracking);

}  // namespace tarnwick
