// A file as the recording's probe hands it to the preview grabs, for tests
// that grab from a file they made rather than from a loaded recording.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "tarnwick/media/grab_source.h"
#include "tarnwick/media/probe.h"

namespace tarnwick::testing {

/// `file` with what probe_video learns of it; the bare path when the probe fails.
inline GrabSource probed_source(const std::filesystem::path& file) {
  const auto info = probe_video({file});
  EXPECT_TRUE(info) << info.error().display();
  if (!info) return GrabSource{.path = file};
  return grab_source({file}, *info, 0);
}

}  // namespace tarnwick::testing
