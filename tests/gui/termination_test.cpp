// The termination watch: a request to end the program from outside the window
// (SIGTERM on Linux, Ctrl-C in the console on Windows) reaches the
// window's thread as a lasting notice and a wake-up call, and the program's
// previous handling is back once the watch is gone.
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "gui/termination.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnwick::gui {
namespace {

using namespace std::chrono_literals;

/// Asks this process to end the way the platform's user or system would.
void request_end() {
#ifdef _WIN32
  // A console of its own: Ctrl-C goes to every program attached to the
  // console, and the one this test was started with may be shared.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
#else
  ASSERT_EQ(std::raise(SIGTERM), 0);
#endif
}

bool wait_until(const std::atomic<int>& count, int at_least) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (count.load() < at_least && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  return count.load() >= at_least;
}

TEST(Termination, ARequestWakesTheWindowAndStaysRequested) {
  std::atomic<int> wakes = 0;
  TerminationWatch watch([&] { ++wakes; });
  EXPECT_FALSE(watch.requested());
  request_end();
  ASSERT_TRUE(wait_until(wakes, 1)) << "the window was never woken";
  EXPECT_TRUE(watch.requested());
  // A second request wakes the window again; the notice stays on.
  request_end();
  ASSERT_TRUE(wait_until(wakes, 2));
  EXPECT_TRUE(watch.requested());
}

TEST(Termination, WithoutARequestNothingIsRequested) {
  std::atomic<int> wakes = 0;
  {
    TerminationWatch watch([&] { ++wakes; });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(watch.requested());
  }
  EXPECT_EQ(wakes.load(), 0);
}

#ifndef _WIN32
TEST(Termination, ThePreviousHandlerIsBackAfterwards) {
  static std::atomic<int> previous_calls = 0;
  struct sigaction mine {};
  mine.sa_handler = [](int) { ++previous_calls; };
  sigemptyset(&mine.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGTERM, &mine, &saved), 0);
  { TerminationWatch watch([] {}); }
  std::raise(SIGTERM);
  EXPECT_EQ(previous_calls.load(), 1);
  sigaction(SIGTERM, &saved, nullptr);
}
#endif

}  // namespace
}  // namespace tarnwick::gui
