#include "platform/file.h"

#include <gtest/gtest.h>

#include <string>

namespace moriven::platform {
namespace {

TEST(MemoryFile, ReadsAndWritesLikeAFileOnAFullDisk) {
  std::string bytes = "abc";
  MemoryFile file(&bytes, /*size_limit=*/6);
  char buf[8] = {};
  ASSERT_TRUE(file.ReadAt(1, buf, sizeof buf).ok());
  EXPECT_EQ(file.ReadAt(1, buf, sizeof buf).value(), 2u);  // short: the end
  EXPECT_EQ(file.ReadAt(9, buf, sizeof buf).value(), 0u);
  EXPECT_EQ(file.ReadAt(1, nullptr, 0).value(), 0u);  // nothing, no buffer

  EXPECT_FALSE(file.WriteAt(5, "x", 1));  // a gap reads as zeros
  EXPECT_EQ(bytes, std::string("abc\0\0x", 6));
  // What fits is written, and the rest fails as a full disk does.
  const MaybeError full = file.WriteAt(4, "yzw", 3);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->problem, FileProblem::kDiskFull);
  EXPECT_EQ(full->number, 101);
  EXPECT_EQ(bytes, std::string("abc\0yz", 6));
  EXPECT_FALSE(file.Truncate(2));
  EXPECT_EQ(file.Size().value(), 2u);
}

TEST(File, FailuresCarryTheirProblemAndNumber) {
  // A missing file in a folder that exists: a missing folder is path not
  // found (3) on Windows, as on DOS, and file not found on Linux.
  const Result<File> missing =
      File::OpenForReading("moriven-no-such-words.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().problem, FileProblem::kNotFound);
  EXPECT_EQ(missing.error().number, 2);  // file not found
  const Result<File> directory = File::OpenForUpdate("/tmp");
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().problem, FileProblem::kDirectory);
  const Result<File> device = File::OpenRegularForReading("/dev/null");
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error().problem, FileProblem::kDevice);
  EXPECT_EQ(ErrorText(device.error()), "not a regular file");
}

}  // namespace
}  // namespace moriven::platform
