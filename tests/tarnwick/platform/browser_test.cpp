// Opening a page in the system's browser, with a stand-in xdg-open first on
// PATH that writes down what it was given. On Windows the shell opens the
// page, which a test cannot watch; the Linux side is tested here.
#include "tarnwick/platform/browser.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Browser, HandsTheWholePathToXdgOpenAndWaitsForNoBrowser) {
  testing::TempDir dir;
  // It stays until `hold` goes, as a browser that stays open: the call must not wait for it.
  testing::write_script(dir / "bin" / "xdg-open",
                        "printf '%s\\n' \"$#\" \"$1\" > '" + path_text(dir / "asked.partial") + "'\n"
                        "mv '" + path_text(dir / "asked.partial") + "' '" + path_text(dir / "asked") + "'\n"
                        "n=0; while [ -e '" + path_text(dir / "hold") + "' ] && [ $n -lt 1200 ]; do sleep 0.05; "
                        "n=$((n + 1)); done\n"
                        "touch '" + path_text(dir / "ended") + "'\n");
  testing::write_file(dir / "hold", "");
  testing::ScopedEnv path("PATH", path_text(dir / "bin") + ":" + environment_variable("PATH").value_or("/usr/bin:/bin"));
  const fs::path page = dir / "Game 7's clips" / "index.html";

  auto opened = open_in_browser(page);
  ASSERT_TRUE(opened) << opened.error().display();
  // A call that waited would come back only once the stand-in gave up holding.
  EXPECT_FALSE(fs::exists(dir / "ended")) << "the call waited for the browser";
  // The stand-in runs in the background: its record appears when it has run.
  testing::wait_until([&] { return fs::exists(dir / "asked"); });
  EXPECT_EQ(testing::read_file(dir / "asked"), "1\n" + path_text(page) + "\n");
  fs::remove(dir / "hold");
}

TEST(Browser, NoXdgOpenIsAnError) {
  testing::TempDir dir;
  fs::create_directories(dir / "bin");
  testing::ScopedEnv path("PATH", path_text(dir / "bin"));
  auto opened = open_in_browser(dir / "index.html");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().display().find("xdg-open"), std::string::npos) << opened.error().display();
}

#endif

}  // namespace
}  // namespace tarnwick
