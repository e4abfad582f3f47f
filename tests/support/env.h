// Sets an environment variable for one scope and restores the old value after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "tarnwick/platform/wide_text.h"
#endif

#include "tarnwick/platform/process.h"

namespace tarnwick::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    old_ = environment_variable(name_.c_str());
    set(value);
  }
  ~ScopedEnv() { set(old_); }

  /// Changes the value again; the destructor still restores the original.
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    // The environment the library reads and children inherit, in UTF-16.
    ::SetEnvironmentVariableW(widen(name_).c_str(), value ? widen(*value).c_str() : nullptr);
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// FFMPEG_PATH for a test that runs the suite's own tools: under wine the
/// bundled Windows tools the suite is pointed at, elsewhere `elsewhere`
/// (unset or empty: the tools on PATH).
inline std::optional<std::string> suite_ffmpeg_path(const std::optional<std::string>& elsewhere = std::nullopt) {
#ifdef _WIN32
  (void)elsewhere;
  return environment_variable("FFMPEG_PATH");
#else
  return elsewhere;
#endif
}

}  // namespace tarnwick::testing
