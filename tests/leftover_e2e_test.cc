// What a stopped run leaves beside the dictionary, and the lock: a new
// file that the lock file's record names, the user's own with one link, is
// removed by the next run and reported by kovdump --check as an
// interrupted change; anything else beside the path (another dictionary's
// file, another user's, one the record does not name as it is) is never
// trusted, removed or written. The lock is held from before the question
// to after the rename, also for a missing path. Without nameless files the
// new file takes the first name beside the dictionary that no file holds.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "faults/fault_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr uid_t kOtherUser = kUnprivilegedId;

std::string Record(const std::string& name, const struct stat& st) {
  return name + "\n" + std::to_string(st.st_dev) + " " +
         std::to_string(st.st_ino) + "\n";
}

class Leftover : public ::testing::Test {
 protected:
  Leftover() {
    dir_.WriteFile("words.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj));
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
    opts_.stdin_kind = Stdin::kDevNull;
  }

  // A file beside the dictionary, and the lock file's record naming
  // record_name with that file's identity.
  void Plant(const std::string& name, const std::string& record_name) {
    dir_.WriteFile(name, "left\n", 0600);
    struct stat st;
    ASSERT_EQ(::stat(dir_.Path(name).c_str(), &st), 0);
    dir_.WriteFile(kDic + ".lock", Record(record_name, st), 0600);
  }

  RunResult Kovdump(const std::vector<std::string>& args) {
    return RunProgram(KOVDUMP_BINARY, args, opts_);
  }

  TempDir dir_;
  RunOptions opts_;
};

TEST_F(Leftover, AStoppedRunsNewFileIsReportedThenRemoved) {
  for (bool old_dictionary : {false, true}) {
    SCOPED_TRACE(old_dictionary);
    std::filesystem::remove(dir_.Path(kDic));
    if (old_dictionary) {
      ASSERT_EQ(RunMoriven({"words.txt"}, opts_).exit_code, 0);
    }
    Plant(kDic + ".new", kDic + ".new");
    // Without a file at the path, --check, as the dump and --find, finds
    // nothing to read.
    const RunResult check = Kovdump({"--check", dir_.Path(kDic)});
    EXPECT_EQ(check.exit_code, old_dictionary ? 0 : 2) << check.err;
    EXPECT_THAT(check.out, StartsWith("an interrupted change: " +
                                      dir_.Path(kDic + ".new")));
    EXPECT_EQ(check.out.ends_with("sound\r\n"), old_dictionary) << check.out;
    if (!old_dictionary) {
      EXPECT_THAT(check.err, HasSubstr("cannot read"));
      EXPECT_EQ(Kovdump({dir_.Path(kDic)}).exit_code, 2);
      const RunResult find =
          Kovdump({"--find", Sjis("いく"_sj), dir_.Path(kDic)});
      EXPECT_EQ(find.exit_code, 2);
      EXPECT_THAT(find.err, HasSubstr("cannot read"));
    }

    const RunResult r = RunMoriven({"words.txt", "--yes"}, opts_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(dir_.Exists(kDic + ".new"));
    EXPECT_FALSE(dir_.Exists(kDic + ".lock"));
    EXPECT_EQ(Kovdump({"--check", dir_.Path(kDic)}).out, "sound\r\n");
  }
}

TEST_F(Leftover, WhatTheRecordDoesNotProveIsNeverTouched) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* label;
    std::string name;         // the file planted
    std::string record_name;  // what the lock file names
    bool other_user;
    bool second_link;
  } cases[] = {
      {"another dictionary's new file", "OTHER.DIC.new", "OTHER.DIC.new", false,
       false},
      {"a file the record names by another identity", kDic + ".new", "", false,
       false},
      {"another user's file", kDic + ".new", kDic + ".new", true, false},
      {"a file with a second link", kDic + ".new", kDic + ".new", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.other_user && !root) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename() != "words.txt")
        std::filesystem::remove(entry);
    }
    if (c.record_name.empty()) {
      // The record names the file, with the identity of another one.
      Plant("elsewhere", c.name);
      dir_.WriteFile(c.name, "left\n", 0600);
    } else {
      Plant(c.name, c.record_name);
    }
    if (c.other_user) {
      ASSERT_EQ(::chown(dir_.Path(c.name).c_str(), kOtherUser, kOtherUser), 0);
    }
    if (c.second_link) {
      ASSERT_EQ(::link(dir_.Path(c.name).c_str(), dir_.Path("second").c_str()),
                0);
    }
    EXPECT_THAT(Kovdump({"--check", dir_.Path(kDic)}).out,
                Not(HasSubstr("interrupted")));
    const RunResult r = RunMoriven({"words.txt"}, opts_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir_.ReadFile(c.name), "left\n");
    EXPECT_TRUE(dir_.Exists(kDic));
  }
}

// On a file system without nameless files the new file is made under a
// name at once: the first of KOV$$$.DIC.new, .new1, ... that no file holds.
TEST_F(Leftover, WithoutNamelessFilesTheNewFileTakesAFreeName) {
  ASSERT_EQ(RunMoriven({"words.txt"}, opts_).exit_code, 0);
  const std::optional<std::string> made = dir_.ReadFile(kDic);
  ASSERT_TRUE(made.has_value());
  const struct {
    const char* label;
    bool users_new_file;
  } cases[] = {
      {"a free name", false},
      {"the name held by a file of the user's", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(dir_.Path(kDic));
    std::vector<std::string> expected = {kDic, "words.txt"};
    if (c.users_new_file) {
      dir_.WriteFile(kDic + ".new", "the user's\n", 0644);
      expected = {kDic, kDic + ".new", "words.txt"};
    }
    opts_.env = {{"LD_PRELOAD", FAULT_SHIM},
                 {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                 {"FAULT_NO_TMPFILE", "1"}};
    const RunResult r = RunMoriven({"words.txt"}, opts_);
    opts_.env.clear();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir_.ReadFile(kDic), made);
    struct stat st;
    ASSERT_EQ(::stat(dir_.Path(kDic).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(faults::NamesIn(dir_), expected);
    if (c.users_new_file) {
      EXPECT_EQ(dir_.ReadFile(kDic + ".new"), "the user's\n");
      std::filesystem::remove(dir_.Path(kDic + ".new"));
    }
  }
}

TEST_F(Leftover, ALockFileThatIsNoLockOfThisUsersIsRefused) {
  const std::string cannot_create = Sjis("### ファイルが作成できません"_sj);
  dir_.WriteFile("notes.txt", "my notes\n", 0600);
  ASSERT_EQ(::symlink(dir_.Path("notes.txt").c_str(),
                      dir_.Path(kDic + ".lock").c_str()),
            0);
  opts_.env = {{"LANG", "C.UTF-8"}};
  RunResult r = RunMoriven({"-v", "words.txt"}, opts_);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr(cannot_create));
  EXPECT_THAT(r.err, HasSubstr(dir_.Path(kDic + ".lock")));
  EXPECT_EQ(dir_.ReadFile("notes.txt"), "my notes\n");
  EXPECT_FALSE(dir_.Exists(kDic));
  if (::geteuid() == 0) {
    std::filesystem::remove(dir_.Path(kDic + ".lock"));
    dir_.WriteFile(kDic + ".lock", "", 0666);
    ASSERT_EQ(
        ::chown(dir_.Path(kDic + ".lock").c_str(), kOtherUser, kOtherUser), 0);
    r = RunMoriven({"words.txt"}, opts_);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(cannot_create));
    EXPECT_FALSE(dir_.Exists(kDic));
  }
}

// Another run holds the lock of a path with no file yet: an add and a
// normal run neither wait nor make a file.
TEST_F(Leftover, ALockOnAMissingPathKeepsASecondRunOut) {
  const int held = ::open(dir_.Path(kDic + ".lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  opts_.env = {{"LANG", "C.UTF-8"}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-v", "words.txt", "--add"},
        std::vector<std::string>{"-v", "words.txt"}}) {
    const RunResult r = RunMoriven(args, opts_);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(Sjis("### ファイルが作成できません"_sj)));
    EXPECT_THAT(r.err, HasSubstr("\"" + dir_.Path(kDic + ".lock") + "\""));
    EXPECT_FALSE(dir_.Exists(kDic));
    EXPECT_FALSE(dir_.Exists(kDic + ".new"));
  }
  ::close(held);
  EXPECT_EQ(RunMoriven({"words.txt", "--add"}, opts_).exit_code, 0);
  EXPECT_TRUE(dir_.Exists(kDic));
}

TEST_F(Leftover, TheModeOfAnExistingFileIsKept) {
  ASSERT_EQ(RunMoriven({"words.txt"}, opts_).exit_code, 0);
  struct stat st;
  ASSERT_EQ(::stat(dir_.Path(kDic).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod(dir_.Path(kDic).c_str(), 0640), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"words.txt", "--yes"},
        std::vector<std::string>{"words.txt", "--add"}}) {
    ASSERT_EQ(RunMoriven(args, opts_).exit_code, 0);
    ASSERT_EQ(::stat(dir_.Path(kDic).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

}  // namespace
}  // namespace moriven::e2e
