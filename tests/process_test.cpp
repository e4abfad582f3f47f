// The process runner against real programs.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_dir.h"
#include "tarnwick/process.h"

namespace tarnwick {
namespace {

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
  auto result = run_captured("printf", {"%s|", "a b", "$HOME", "'quoted'", ""});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "a b|$HOME|'quoted'||");
}

TEST(Process, StandardInputIsConnectedToNothing) {
  auto result = run_captured("cat", {});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->status.success());
  EXPECT_EQ(result->out, "");
}

TEST(Process, MissingProgramIsAnOsErrorNamingIt) {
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

TEST(Process, CurrentExecutableIsThisTestProgram) {
  auto path = current_executable();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "process_test");
}

}  // namespace
}  // namespace tarnwick
