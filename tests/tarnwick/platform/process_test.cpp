// The process runner against real programs: test_child does what its
// arguments say, the same on Linux and on Windows.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const fs::path kChild = text_path(TEST_CHILD_PATH);

TEST(Process, CapturesOutputAndExitCode) {
  auto result = run_captured(kChild, {"out:out", "err:err", "exit:3"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->out, "out");
  EXPECT_EQ(result->err, "err");
  EXPECT_EQ(result->status.code, 3);
  EXPECT_FALSE(result->status.success());
  EXPECT_EQ(result->status.render(), "Some(3)");
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // On Windows every argument travels in one command line: quotes, blanks and
  // the backslashes before them must come back out as they went in.
  const std::vector<std::string> words = {
      "a b", "$HOME", "'quoted'", "", "%PATH%", "say \"hi\"", "C:\\Program Files\\", "back\\\\\"slash",
      "tab\there", "ünï ⚾ 試合", "a&b|c>d^e"};
  std::vector<std::string> args = {"args", "--"};
  args.insert(args.end(), words.begin(), words.end());
  auto result = run_captured(kChild, args);
  ASSERT_TRUE(result) << result.error().display();
  std::string expected;
  for (const std::string& word : words) expected += word + "|";
  EXPECT_EQ(result->out, expected);
}

TEST(Process, ProgramPathsWithBlanksAndOtherScriptsStart) {
  testing::TempDir dir;
  const fs::path folder = dir / "Tools ñ ⚾ 試合";
  fs::create_directories(folder);
  const fs::path copy = folder / fs::path(kChild).filename();
  fs::copy_file(kChild, copy);
  auto result = run_captured(copy, {"out:ok"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->out, "ok");
}

TEST(Process, StandardInputIsConnectedToNothing) {
  auto result = run_captured(kChild, {"stdin"});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->status.success());
}

TEST(Process, MissingProgramIsAnOsErrorNamingIt) {
#ifdef _WIN32
  // The system's own sentence for its own code.
  const std::pair<const char*, int> cases[] = {{"Z:\\nonexistent\\ffprobe.exe", 3}, {"tarnwick-no-such-program", 2}};
#else
  const std::pair<const char*, int> cases[] = {{"/nonexistent/ffprobe", ENOENT}, {"tarnwick-no-such-program", ENOENT}};
#endif
  for (const auto& [program, code] : cases) {
    auto result = run_captured(program, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Os);
    EXPECT_EQ(result.error().os_code(), code);
    const std::string display = result.error().display();
    EXPECT_TRUE(display.starts_with(std::string("failed to start ") + program + ": ")) << display;
    EXPECT_TRUE(display.ends_with(" (os error " + std::to_string(code) + ")")) << display;
#ifndef _WIN32
    EXPECT_EQ(display, std::string("failed to start ") + program + ": No such file or directory (os error 2)");
#endif
    EXPECT_FALSE(run_inherited(program, {}));
  }
}

#ifndef _WIN32
// Windows has no signals: a program ended from outside has the exit code it was given.
TEST(Process, KilledBySignalHasNoExitCode) {
  auto result = run_captured(kChild, {"kill"});
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->status.code.has_value());
  EXPECT_EQ(result->status.render(), "None");
}
#endif

TEST(Process, LargeOutputOnBothStreamsAtOnceDoesNotDeadlock) {
  // 8 MiB on each stream, interleaved: a reader that drains one pipe first would hang.
  auto result = run_captured(kChild, {"flood:8"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out.size(), 8u << 20);
  EXPECT_EQ(result->err.size(), 8u << 20);
  EXPECT_TRUE(result->status.success());
}

TEST(Process, InheritedRunReportsTheExitCode) {
  auto result = run_inherited(kChild, {"exit:7"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, 7);
}

TEST(Process, InheritedRunNeverReadsOurStandardInput) {
  // Our standard input holds a line for the length of the run; the child must not see it.
  testing::TempDir dir;
  testing::write_file(dir / "input.txt", "q\n");
  std::FILE* input = open_file(dir / "input.txt", "rb");
  ASSERT_NE(input, nullptr);
  const int saved_stdin = ::dup(0);
  ::dup2(::fileno(input), 0);
#ifdef _WIN32
  ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(0)));
#endif
  auto result = run_inherited(kChild, {"stdin"});
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  std::fclose(input);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, 0);
}

TEST(Process, StopEndsTheRunningChild) {
  struct Case {
    std::vector<std::string> steps;
    std::chrono::seconds at_most;
  };
  // The child says when it is up (its words written, its signals set), and
  // only then is the stop asked for: a start is slow under wine or on a busy machine.
  tarnwick::testing::TempDir dir;
  const std::string up = "touch:" + path_text(dir / "up");
  // The second child ignores the polite request and is ended for good after the grace period.
  const Case cases[] = {{{"out:started", up, "sleep:60"}, std::chrono::seconds(3)},
                        {{"ignore-stop", "out:started", up, "sleep:60"}, std::chrono::seconds(15)}};
  for (const bool captured : {false, true}) {
    for (const Case& c : cases) {
      fs::remove(dir / "up");
      StopSignal stop;
      std::optional<std::chrono::steady_clock::time_point> asked;
      std::thread requester([&] {
        testing::wait_until([&] { return fs::exists(dir / "up"); });
        asked = std::chrono::steady_clock::now();
        stop.request();
      });
      std::optional<int> code = 0;
      if (captured) {
        auto result = run_captured(kChild, c.steps, &stop);
        requester.join();
        ASSERT_TRUE(result) << c.steps.front();
        EXPECT_EQ(result->out, "started");
        code = result->status.code;
      } else {
        auto result = run_inherited(kChild, c.steps, &stop);
        requester.join();
        ASSERT_TRUE(result) << c.steps.front();
        code = result->code;
      }
      const auto ended = std::chrono::steady_clock::now();
      EXPECT_TRUE(fs::exists(dir / "up")) << "the child never came up: " << c.steps.front();
      EXPECT_FALSE(code.has_value()) << c.steps.front();
      EXPECT_LT(ended - *asked, c.at_most) << c.steps.front();
    }
  }
}

TEST(Process, StopRequestedBeforeTheStartEndsTheChildAtOnce) {
  StopSignal stop;
  stop.request();
  const auto started = std::chrono::steady_clock::now();
  auto result = run_inherited(kChild, {"sleep:60"}, &stop);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->code.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST(Process, CurrentExecutableIsThisTestProgram) {
  auto path = current_executable();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), executable_name("platform_test"));
  EXPECT_TRUE(fs::exists(*path));
}

}  // namespace
}  // namespace tarnwick
