// The update's ways out other than a clean commit, on the in-memory file
// system: a second update of the path, an abort, a rehearsal, and a path
// or backup name changed by someone else during the update.
#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"
#include "dictionary/update.h"
#include "faults/memory_file_system.h"

namespace moriven::faults {
namespace {

const std::string kPath = "dir/KOV$$$.DIC";
const std::string kBackupPath = "dir/KOV$$$.DIC~";
const std::string kOld = "the old dictionary";
const std::string kEarlierBackup = "an earlier backup";

// An update of kPath begun over kOld, an earlier backup beside it.
class DictionaryUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Put(kPath, kOld);
    files_.Put(kBackupPath, kEarlierBackup);
  }

  // Begun, with the backup name kept unless told otherwise.
  void Begin(DictionaryUpdate* update, bool backup = true) {
    ASSERT_FALSE(update->Lock());
    ASSERT_TRUE(update->existing());
    BackupPolicy policy;
    if (backup) policy.control = BackupControl::kSimple;
    ASSERT_FALSE(update->Start(UpdateStart::kEmpty, policy));
    update->Registrations({});
  }

  // The path and the backup name hold what they held before the update,
  // and nothing else is there.
  void ExpectUntouched() {
    EXPECT_EQ(files_.Contents(kPath), kOld);
    EXPECT_EQ(files_.Contents(kBackupPath), kEarlierBackup);
    EXPECT_EQ(files_.Names().size(), 2u);
  }

  MemoryFileSystem files_;
};

TEST_F(DictionaryUpdateTest, ASecondUpdateOfThePathIsRefusedUntilTheFirstEnds) {
  {
    DictionaryUpdate first(&files_, kPath, nullptr);
    Begin(&first);
    DictionaryUpdate second(&files_, kPath, nullptr);
    const auto refusal = second.Lock();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->about, UpdateRefusal::About::kLockFile);
    EXPECT_EQ(refusal->error.problem, FileProblem::kLocked);
  }
  DictionaryUpdate third(&files_, kPath, nullptr);
  EXPECT_FALSE(third.Lock());
}

TEST_F(DictionaryUpdateTest, AnUpdateNotCommittedLeavesThePathAsItWas) {
  {
    DictionaryUpdate update(&files_, kPath, nullptr);
    Begin(&update);
  }
  ExpectUntouched();
  DictionaryUpdate rehearsed(&files_, kPath, nullptr);
  Begin(&rehearsed);
  rehearsed.Rehearse();
  EXPECT_FALSE(rehearsed.backup_path());
  ExpectUntouched();
}

TEST_F(DictionaryUpdateTest, ACommitKeepsTheOldFileAsTheBackup) {
  DictionaryUpdate update(&files_, kPath, nullptr);
  Begin(&update);
  update.Commit();
  EXPECT_NE(files_.Contents(kPath), kOld);
  EXPECT_EQ(files_.Contents(kBackupPath), kOld);
  EXPECT_EQ(files_.Names().size(), 2u);
}

// Someone else's file took the path's place during the update: the old
// file is gone from the path, and no other file is kept in its name.
TEST_F(DictionaryUpdateTest, AFileThatTookThePathsPlaceIsNotKeptAsTheBackup) {
  DictionaryUpdate update(&files_, kPath, nullptr);
  Begin(&update);
  files_.Put("dir/other", "another file");
  ASSERT_FALSE(files_.Rename("dir/other", kPath));
  EXPECT_THROW(update.Commit(), FatalError);
  EXPECT_EQ(files_.Contents(kBackupPath), kEarlierBackup);
  EXPECT_EQ(files_.Contents(kPath), "another file");
}

TEST_F(DictionaryUpdateTest, ABackupLeftHalfMadeByACutCommitIsFinished) {
  // A cut after the old file's second name was made: under the name in
  // the making, or under the backup name itself before the rename.
  for (const std::string& left : {BackupInMakingOf(kBackupPath), kBackupPath}) {
    SCOPED_TRACE(left);
    MemoryFileSystem files;
    files.Put(kPath, kOld);
    if (left != kBackupPath) files.Put(kBackupPath, kEarlierBackup);
    ASSERT_FALSE(files.Link(kPath, left));
    DictionaryUpdate update(&files, kPath, nullptr);
    ASSERT_FALSE(update.Lock());
    ASSERT_FALSE(
        update.Start(UpdateStart::kEmpty, {.control = BackupControl::kSimple}));
    update.Registrations({});
    update.Commit();
    EXPECT_EQ(files.Contents(kBackupPath), kOld);
    EXPECT_EQ(files.Names().size(), 2u);
  }
}

}  // namespace
}  // namespace moriven::faults
