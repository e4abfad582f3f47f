// tarnwick_cli run as a real process, its output as the tests compare it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarnwick/platform/process.h"

namespace tarnwick {

inline CapturedOutput run_cli(const std::vector<std::string>& args) {
  auto result = run_captured(TARNWICK_CLI_PATH, args);
  EXPECT_TRUE(result) << result.error().display();
  if (!result) return CapturedOutput{};
#ifdef _WIN32
  // A Windows console program ends its lines with CR LF; the texts are the same.
  for (std::string* text : {&result->out, &result->err}) {
    for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
  }
#endif
  return *result;
}

}  // namespace tarnwick
