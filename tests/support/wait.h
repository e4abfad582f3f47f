// Waiting for something another thread or process does: the test looks again
// every few milliseconds until it holds, however slow the machine, within a
// limit that only a test that has gone wrong reaches.
#pragma once

#include <chrono>
#include <thread>

namespace tarnwick::testing {

/// True once `done()` holds; false if it still does not after `limit`.
template <typename Done>
bool wait_until(Done done, std::chrono::steady_clock::duration limit = std::chrono::minutes(2)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace tarnwick::testing
