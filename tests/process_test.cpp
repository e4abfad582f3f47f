// The process runner against real programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "support/temp_dir.h"
#include "tarnwick/process.h"

namespace tarnwick {
namespace {

// Runs small real programs through run_captured and run_inherited and checks what comes back. A
// true result means only that the program was started and waited for; how it ended is read
// separately from the status, where a child killed by a signal has no exit code. run_captured also
// returns both output streams, while run_inherited yields the status alone. The stop tests hand
// either function a StopSignal, which another thread may raise during the run or the test may
// raise beforehand.
TEST(Process, CapturesOutputAndExitCode) {
  auto result = run_captured("sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->out, "out");
  EXPECT_EQ(result->err, "err");
  EXPECT_EQ(result->status.code, 3);
  EXPECT_FALSE(result->status.success());
  EXPECT_EQ(result->status.render(), "Some(3)");
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // printf reuses its format until the arguments run out, so four arguments give four pieces, each
  // closed by a bar. The empty last argument shows up only as the second bar of the final pair,
  // and a shell would have expanded $HOME and removed the quotes.
  auto result = run_captured("printf", {"%s|", "a b", "$HOME", "'quoted'", ""});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "a b|$HOME|'quoted'||");
}

TEST(Process, StandardInputIsConnectedToNothing) {
  // Without arguments cat copies its standard input until the end, so it finishes with no output
  // only if that input is empty from the start.
  auto result = run_captured("cat", {});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->status.success());
  EXPECT_EQ(result->out, "");
}

TEST(Process, MissingProgramIsAnOsErrorNamingIt) {
  // The first name contains a slash and is used as a path; the second has to be searched for on
  // PATH. Both must end in the same error.
  for (const char* program : {"/nonexistent/ffprobe", "tarnwick-no-such-program"}) {
    auto result = run_captured(program, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Os);
    EXPECT_EQ(result.error().os_code(), ENOENT);
    EXPECT_EQ(result.error().display(),
              std::string("failed to start ") + program + ": No such file or directory (os error 2)");
    EXPECT_FALSE(run_inherited(program, {}));
  }
}

TEST(Process, KilledBySignalHasNoExitCode) {
  // The shell replaces $$ with its own process id, so it kills itself and never reaches a normal
  // exit.
  auto result = run_captured("sh", {"-c", "kill -KILL $$"});
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->status.code.has_value());
  EXPECT_EQ(result->status.render(), "None");
}

TEST(Process, LargeOutputOnBothStreamsAtOnceDoesNotDeadlock) {
  // 8 MiB on each stream, interleaved: a reader that drains one pipe first would hang.
  auto result = run_captured(
      "sh", {"-c", "i=0; while [ $i -lt 8 ]; do head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; "
                   "i=$((i+1)); done"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out.size(), 8u << 20);
  EXPECT_EQ(result->err.size(), 8u << 20);
  EXPECT_TRUE(result->status.success());
}

TEST(Process, InheritedRunReportsTheExitCode) {
  auto result = run_inherited("sh", {"-c", "exit 7"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, 7);
}

TEST(Process, InheritedRunNeverReadsOurStandardInput) {
  // Our standard input holds a line for the length of the run; the child must not see it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "q\n", 2), 2);
  ::close(fds[1]);
  // Kept so that the test program gets its own input back. That happens before the result is
  // asserted, because a failed ASSERT leaves the function at once.
  const int saved_stdin = ::dup(STDIN_FILENO);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  auto result = run_inherited("sh", {"-c", "if read line; then exit 1; fi; exit 0"});
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, 0);
}

TEST(Process, StopEndsTheRunningChild) {
  struct Case {
    // exec turns the shell into sleep, so no shell is left between the runner and the sleeping
    // program. A signal ignored by trap stays ignored across exec.
    const char* script;
    std::chrono::seconds at_most;
  };
  // The second child ignores the polite request and is ended for good after the grace period.
  const Case cases[] = {{"echo started; exec sleep 60", std::chrono::seconds(3)},
                        {"trap '' TERM; echo started; exec sleep 60", std::chrono::seconds(15)}};
  for (const bool captured : {false, true}) {
    for (const Case& c : cases) {
      StopSignal stop;
      const auto started = std::chrono::steady_clock::now();
      std::thread requester([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request();
      });
      // Starts with a value, so the check for an empty code passes only if the run really replaced
      // it.
      std::optional<int> code = 0;
      if (captured) {
        auto result = run_captured("sh", {"-c", c.script}, &stop);
        ASSERT_TRUE(result) << c.script;
        EXPECT_EQ(result->out, "started\n");
        code = result->status.code;
      } else {
        auto result = run_inherited("sh", {"-c", std::string(c.script) + " >/dev/null"}, &stop);
        ASSERT_TRUE(result) << c.script;
        code = result->code;
      }
      requester.join();
      EXPECT_FALSE(code.has_value()) << c.script;
      EXPECT_LT(std::chrono::steady_clock::now() - started, c.at_most) << c.script;
    }
  }
}

TEST(Process, StopRequestedBeforeTheStartEndsTheChildAtOnce) {
  StopSignal stop;
  stop.request();
  auto result = run_inherited("sh", {"-c", "exec sleep 60"}, &stop);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->code.has_value());
}

TEST(Process, CurrentExecutableIsThisTestProgram) {
  auto path = current_executable();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "process_test");
}

}  // namespace
}  // namespace tarnwick
