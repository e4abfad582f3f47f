// The stand-in service as a background process; its URL is the first line of its log.
#include "support/loopback_service.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tarnwick::testing {
namespace {

#ifdef TARNWICK_SERVICE_PATH
constexpr const char* kServicePath = TARNWICK_SERVICE_PATH;
#else
constexpr const char* kServicePath = "tarnwick_service";
#endif

// A service that never prints its URL must fail the test, not hang it.
constexpr auto kStartupWait = std::chrono::seconds(20);
constexpr auto kStopWait = std::chrono::seconds(10);

}  // namespace

LoopbackService::LoopbackService(const std::filesystem::path& folder) {
  const std::filesystem::path log = log_dir_ / "service.log";
  process_ = std::make_unique<BackgroundProcess>(kServicePath,
                                                 std::vector<std::string>{folder.string(), "--port", "0"},
                                                 std::map<std::string, std::string>{}, log);
  const auto give_up = std::chrono::steady_clock::now() + kStartupWait;
  while (true) {
    const std::string printed = read_file(log);
    if (const auto end = printed.find('\n'); end != std::string::npos) {
      url_ = printed.substr(0, end);
      if (url_.starts_with("http://")) return;
      stop();
      throw std::runtime_error("tarnwick_service did not start: " + printed);
    }
    if (!process_->running() || std::chrono::steady_clock::now() >= give_up) {
      stop();
      throw std::runtime_error("tarnwick_service printed no URL: " + printed);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

LoopbackService::~LoopbackService() { stop(); }

std::optional<int> LoopbackService::stop() {
  if (!process_) return std::nullopt;
  process_->send_signal(SIGTERM);
  const std::optional<ChildExit> ended = process_->wait_for(kStopWait);
  process_.reset();  // kills and reaps a service that did not stop in time
  return ended ? ended->code : std::nullopt;
}

}  // namespace tarnwick::testing
