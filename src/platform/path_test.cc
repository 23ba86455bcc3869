/*
 * Tests path handling on a system whose root is "/": paths are resolved as text, so the files they
 * name need not exist, and a fixed directory keeps the results the same wherever the tests run.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace moriven::platform {
namespace {

TEST(AbsolutePath, JoinsAndResolvesByName) {
  static const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"KOV$$$.DIC", "/home/User/KOV$$$.DIC"},
      {"tmp/KOV$$$.DIC", "/home/User/tmp/KOV$$$.DIC"},
      {"./a/./b", "/home/User/a/b"},
      {"../KOV$$$.DIC", "/home/KOV$$$.DIC"},
      {"../../../../x", "/x"},  // ".." stops at the root
      {"a//b///c", "/home/User/a/b/c"},
      {"/Tmp/KOV$$$.DIC", "/Tmp/KOV$$$.DIC"},  // case kept
      {"/a/b/../c", "/a/c"},
      {"C:\\TMP\\KOV$$$.DIC", "/home/User/C:\\TMP\\KOV$$$.DIC"},
      {"/", "/"},
      {"..", "/home"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AbsolutePath(c.path, "/home/User"), c.expected) << c.path;
  }
}

// The one-argument form must agree with the two-argument form given getcwd's answer.
TEST(AbsolutePath, UsesTheCurrentDirectory) {
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(AbsolutePath("x"), AbsolutePath("x", buf));
}

TEST(IsExistingNonDirectory, FilesOnly) {
  // A device passes although it is no regular file; a directory and a missing name do not.
  EXPECT_TRUE(IsExistingNonDirectory("/dev/null"));
  EXPECT_FALSE(IsExistingNonDirectory("/"));
  EXPECT_FALSE(IsExistingNonDirectory("/no/such/file"));
}

}  // namespace
}  // namespace moriven::platform
