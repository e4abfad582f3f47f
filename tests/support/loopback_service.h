// The real tarnwick_service run as a child process on a free loopback port,
// for end-to-end tests of the programs that fetch clips.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/background_process.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {

class LoopbackService {
 public:
  /// Starts the service for `folder` (one {game_pk}.json per game) and waits
  /// for the URL it prints. Throws when it cannot be started.
  explicit LoopbackService(const std::filesystem::path& folder);
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  /// "http://127.0.0.1:{port}", the value for TARNWICK_API_URL.
  const std::string& url() const { return url_; }

  /// Sends SIGTERM and waits; the exit code, or none when a signal ended it,
  /// it did not stop in time, or it was already stopped.
  std::optional<int> stop();

 private:
  TempDir log_dir_;
  std::unique_ptr<BackgroundProcess> process_;
  std::string url_;
};

}  // namespace tarnwick::testing
