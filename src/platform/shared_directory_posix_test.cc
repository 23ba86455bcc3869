#include "platform/shared_directory_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"

namespace moriven::platform {
namespace {

// The walk follows links as the system does, wherever no shared directory
// holds them: relative targets from the link's own directory, ".." from
// the target, chains, and the system's limits.
TEST(OpenHoldingDirectory, WalksLinksAsTheSystemDoes) {
  e2e::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Path("a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.Path("a/b").c_str(), 0755), 0);
  dir.WriteFile("a/b/file", "x");
  ASSERT_EQ(::symlink("a/b", dir.Path("rel").c_str()), 0);
  ASSERT_EQ(::symlink("../a/./b/", dir.Path("a/up").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("a/up").c_str(), dir.Path("chain").c_str()), 0);
  ASSERT_EQ(::symlink("loop2", dir.Path("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.Path("loop2").c_str()), 0);

  const struct {
    std::string path;
    FileProblem problem;  // kNone: opens a/b
  } cases[] = {
      {dir.Path("a/b/name"), FileProblem::kNone},
      {dir.Path("rel/name"), FileProblem::kNone},
      {dir.Path("chain/name"), FileProblem::kNone},
      {dir.Path("chain/../b/name"), FileProblem::kNone},  // ".." after a link
      {dir.Path("rel/../../a/b/name"), FileProblem::kNone},
      {dir.Path("a//b/./name"), FileProblem::kNone},
      {dir.Path("a/b/file/name"), FileProblem::kNotFound},  // not a directory
      {dir.Path("missing/name"), FileProblem::kNotFound},
      {dir.Path("loop1/name"), FileProblem::kSymbolicLink},  // too many links
      {dir.Path("a/b/"), FileProblem::kDirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result<HoldingDirectory> opened = OpenHoldingDirectory(c.path);
    if (c.problem != FileProblem::kNone) {
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().problem, c.problem);
      continue;
    }
    ASSERT_TRUE(opened.ok()) << ErrorText(opened.error());
    EXPECT_EQ(opened.value().name, "name");
    const Result<HoldingDirectory> at_b =
        OpenHoldingDirectory(dir.Path("a/b/x"));
    ASSERT_TRUE(at_b.ok());
    EXPECT_TRUE(opened.value().directory.SameFileAs(at_b.value().directory));
  }
  // A name alone is in the current directory.
  Result<HoldingDirectory> here = OpenHoldingDirectory("name");
  ASSERT_TRUE(here.ok());
  EXPECT_EQ(here.value().name, "name");
}

}  // namespace
}  // namespace moriven::platform
