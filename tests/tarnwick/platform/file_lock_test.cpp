// The output folder's lock: one holder at a time, named to whoever finds it
// taken, and free again as soon as the holder lets go.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tarnwick/platform/file_lock.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

TEST(FileLock, OneHolderAtATimeNamedToTheNext) {
  testing::TempDir dir;
  const auto file = dir / ".lock";
  {
    auto first = take_file_lock(file);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_TRUE(first->held());
    EXPECT_EQ(testing::read_file(file), lock_holder_text() + "\n");

    // A second lock on the file is refused even inside the same process.
    auto second = take_file_lock(file);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().display(), path_text(file) + " is held by " + lock_holder_text());

    // Moving the lock keeps it held.
    FileLock moved = std::move(*first);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(take_file_lock(file));
  }
  auto again = take_file_lock(file);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_TRUE(again->held());
}

TEST(FileLock, TheHoldersTextIsShownWithItsControlsWrittenOut) {
  const std::filesystem::path file = "out/.lock";
  EXPECT_EQ(lock_held_error(file, "host\x1b[2J process 7\r\n").display(),
            path_text(file) + " is held by host\\x1b[2J process 7");
  EXPECT_EQ(lock_held_error(file, "\n").display(), path_text(file) + " is held by another run");
}

TEST(FileLock, AFolderThatCannotHoldTheFileIsAnOsError) {
  testing::TempDir dir;
  auto lock = take_file_lock(dir / "missing" / ".lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), ErrorKind::Os);
}

}  // namespace
}  // namespace tarnwick
