/*
 * Renders an exit code as text; zero counts as a code and gives "Some(0)".
 */
#include "tarnwick/platform/process.h"

#include <fmt/format.h>

namespace tarnwick {

std::string ExitStatus::render() const {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace tarnwick
