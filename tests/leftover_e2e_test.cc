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

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The identity line of the lock file's record for the file at path:
// device, inode, and the birth time ("b") where the file system keeps one,
// else the change time ("c"); seconds_off moves the time.
std::string IdentityLine(const std::string& path, long seconds_off = 0) {
  struct statx sx;
  EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                    STATX_INO | STATX_CTIME | STATX_BTIME, &sx),
            0);
  const bool born = (sx.stx_mask & STATX_BTIME) != 0;
  const struct statx_timestamp& time = born ? sx.stx_btime : sx.stx_ctime;
  const std::uint64_t device =
      (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  return std::to_string(device) + " " + std::to_string(sx.stx_ino) +
         (born ? " b " : " c ") + std::to_string(time.tv_sec + seconds_off) +
         " " + std::to_string(time.tv_nsec) + "\n";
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
  // record_name with that file's identity, or only its inode's number, or
  // the identity of a file born before it that had the same number.
  enum class Recorded { kIdentity, kInodeAlone, kEarlierBirth };
  void Plant(const std::string& name, const std::string& record_name,
             Recorded recorded = Recorded::kIdentity) {
    dir_.WriteFile(name, "left\n", 0600);
    struct stat st;
    ASSERT_EQ(::stat(dir_.Path(name).c_str(), &st), 0);
    std::string identity = IdentityLine(dir_.Path(name));
    if (recorded == Recorded::kInodeAlone) {
      identity =
          std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
    } else if (recorded == Recorded::kEarlierBirth) {
      identity = IdentityLine(dir_.Path(name), -1);
    }
    dir_.WriteFile(kDic + ".lock", record_name + "\n" + identity, 0600);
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

// A lock file whose record names another dictionary's file is none of
// this path's: the run is refused.
TEST_F(Leftover, WhatTheRecordDoesNotProveIsNeverTouched) {
  const bool root = ::geteuid() == 0;
  const std::string name = kDic + ".new";
  const struct {
    const char* label;
    std::string name;         // the file planted
    std::string record_name;  // what the lock file names
    bool other_user;
    bool second_link;
    Recorded recorded = Recorded::kIdentity;
  } cases[] = {
      {"another dictionary's new file", "OTHER.DIC.new", "OTHER.DIC.new", false,
       false},
      {"a file the record names by another identity", name, "", false, false},
      {"another user's file", name, name, true, false},
      {"a file with a second link", name, name, false, true},
      {"a file the record names by its inode's number alone", name, name, false,
       false, Recorded::kInodeAlone},
      {"a file that took a recorded file's inode number", name, name, false,
       false, Recorded::kEarlierBirth},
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
      Plant(c.name, c.record_name, c.recorded);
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
    const bool refused = c.name == "OTHER.DIC.new";
    const RunResult r = RunMoriven({"words.txt"}, opts_);
    EXPECT_EQ(r.exit_code, refused ? 1 : 0) << r.err;
    EXPECT_EQ(dir_.ReadFile(c.name), "left\n");
    EXPECT_EQ(dir_.Exists(kDic), !refused);
  }
}

// On a file system without nameless files, or without /proc to name one
// through, the new file is made under a name at once: the first of
// KOV$$$.DIC.new, .new1, ... that no file holds.
TEST_F(Leftover, WithoutNamelessFilesTheNewFileTakesAFreeName) {
  ASSERT_EQ(RunMoriven({"words.txt"}, opts_).exit_code, 0);
  const std::optional<std::string> made = dir_.ReadFile(kDic);
  ASSERT_TRUE(made.has_value());
  const struct {
    const char* label;
    bool users_new_file;
    const char* without;  // the shim's setting
  } cases[] = {
      {"a free name", false, "FAULT_NO_TMPFILE"},
      {"the name held by a file of the user's", true, "FAULT_NO_TMPFILE"},
      {"no /proc: a free name", false, "FAULT_NO_PROC"},
      {"no /proc: the name held by a file of the user's", true,
       "FAULT_NO_PROC"},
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
                 {c.without, "1"}};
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

// Killed at every change while the new file is made the named way: every
// new file a killed run leaves is reported by kovdump --check, as the next
// run's to remove when the record proves it the killed run's, else as one
// no run removes (named before it was made); the next run removes the
// first and leaves the second as it was.
TEST_F(Leftover, ANamedNewFileIsRecordedBeforeItIsMade) {
  const std::string words = *dir_.ReadFile("words.txt");
  for (const char* without : {"FAULT_NO_TMPFILE", "FAULT_NO_PROC"}) {
    SCOPED_TRACE(without);
    int unproven = 0;
    const std::vector<faults::PointRun> runs =
        faults::AtEveryPoint([&](long k, const TempDir& dir) {
          dir.WriteFile("words.txt", words);
          RunOptions opts = opts_;
          opts.cwd = dir.path();
          opts.tmp = dir.path() + "/";
          opts = faults::WithFault(opts, {k, "kill", "ENOSPC", true},
                                   dir.Path("fired"));
          opts.env.push_back({without, "1"});
          faults::PointRun run;
          run.result = RunMoriven({"words.txt"}, opts);
          std::vector<std::string> left;
          for (const std::string& name : faults::NamesIn(dir)) {
            if (name.starts_with(kDic + ".new")) left.push_back(name);
          }
          opts.env.clear();
          const RunResult check =
              RunProgram(KOVDUMP_BINARY, {"--check", dir.Path(kDic)}, opts);
          for (const std::string& name : left) {
            SCOPED_TRACE(std::to_string(k) + ": " + name);
            const bool proven =
                check.out.find(dir.Path(name) + " is left by") !=
                std::string::npos;
            const bool named =
                check.out.find(dir.Path(name) + " may be left by") !=
                std::string::npos;
            EXPECT_TRUE(proven || named) << "not reported: " << check.out;
            if (named) ++unproven;
            EXPECT_EQ(RunMoriven({"words.txt", "--yes"}, opts).exit_code, 0);
            EXPECT_EQ(dir.Exists(name), named);
          }
          return run;
        });
    EXPECT_GT(runs.size(), 8u);
    EXPECT_GE(unproven, 1);  // a kill between the name and the file
  }
}

// What stands at the lock's name and is no lock file of this user's (a
// link, a file with other bytes than a record, the word file itself,
// another user's file) is refused, named, and neither written nor removed;
// the dictionary is left as it was.
TEST_F(Leftover, ALockFileThatIsNoLockOfThisUsersIsRefused) {
  const std::string cannot_create = Sjis("### ファイルが作成できません"_sj);
  const std::string words = *dir_.ReadFile("words.txt");
  ASSERT_EQ(RunMoriven({"words.txt", "-o", "made.dic"}, opts_).exit_code, 0);
  const std::string made = *dir_.ReadFile("made.dic");
  const struct {
    const char* label;
    std::string lock;  // what stands at the lock's name
    std::function<void()> plant;
    std::vector<std::string> args;
    std::optional<std::string> dictionary;  // at the path, before and after
    bool needs_root = false;
  } cases[] = {
      {"a link to the user's notes",
       kDic + ".lock",
       [&] {
         ASSERT_EQ(::symlink(dir_.Path("notes.txt").c_str(),
                             dir_.Path(kDic + ".lock").c_str()),
                   0);
       },
       {"-v", "words.txt"},
       std::nullopt},
      {"the user's notes",
       kDic + ".lock",
       [&] { dir_.WriteFile(kDic + ".lock", "my notes\n", 0600); },
       {"-v", "words.txt", "--yes"},
       made},
      {"the word file, as the dictionary's lock",
       "words.lock",
       [&] { dir_.WriteFile("words.lock", words, 0600); },
       {"-v", "words.lock", "-o", "words"},
       std::nullopt},
      {"the word file, as the lock of the dictionary it removes from",
       "words.lock",
       [&] { dir_.WriteFile("words.lock", words, 0600); },
       {"-v", "-r", "words.lock", "-o", "words"},
       made},
      {"another user's empty file",
       kDic + ".lock",
       [&] {
         dir_.WriteFile(kDic + ".lock", "", 0666);
         ASSERT_EQ(
             ::chown(dir_.Path(kDic + ".lock").c_str(), kOtherUser, kOtherUser),
             0);
       },
       {"-v", "words.txt"},
       std::nullopt,
       true},
  };
  opts_.env = {{"LANG", "C.UTF-8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needs_root && ::geteuid() != 0) continue;
    dir_.WriteFile("notes.txt", "my notes\n", 0600);
    const std::string path = c.lock.substr(0, c.lock.size() - 5);
    std::filesystem::remove(dir_.Path(path));
    if (c.dictionary) dir_.WriteFile(path, *c.dictionary, 0600);
    c.plant();
    std::string planted;
    ASSERT_TRUE(std::filesystem::is_symlink(dir_.Path(c.lock)) ||
                dir_.ReadFile(c.lock));
    if (!std::filesystem::is_symlink(dir_.Path(c.lock))) {
      planted = *dir_.ReadFile(c.lock);
    }
    const RunResult r = RunMoriven(c.args, opts_);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(cannot_create));
    EXPECT_THAT(r.err, HasSubstr(c.lock + "\""));
    EXPECT_EQ(dir_.ReadFile("notes.txt"), "my notes\n");
    if (!std::filesystem::is_symlink(dir_.Path(c.lock))) {
      EXPECT_EQ(dir_.ReadFile(c.lock), planted);
    }
    EXPECT_EQ(dir_.ReadFile(path), c.dictionary);
    EXPECT_FALSE(dir_.Exists(path + ".new"));
    std::filesystem::remove(dir_.Path(c.lock));
  }
}

// A lock file with another name too is the file of that name: every run
// that would take the lock is refused and neither name's file changes, an
// empty one (what a lock file holds between runs) included.
TEST_F(Leftover, AHardLinkedLockIsRefusedAndTheOtherNameKept) {
  ASSERT_EQ(RunMoriven({"-q", "words.txt"}, opts_).exit_code, 0);
  const std::optional<std::string> dictionary = dir_.ReadFile(kDic);
  opts_.env = {{"LANG", "C.UTF-8"}};
  for (const char* content : {"", "my notes\n"}) {
    SCOPED_TRACE(::testing::PrintToString(content));
    std::filesystem::remove(dir_.Path(kDic + ".lock"));
    dir_.WriteFile("notes.txt", content, 0600);
    ASSERT_EQ(::link(dir_.Path("notes.txt").c_str(),
                     dir_.Path(kDic + ".lock").c_str()),
              0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "-y", "words.txt"},
          std::vector<std::string>{"-v", "--add", "words.txt"},
          std::vector<std::string>{"-v", "--remove", "words.txt"}}) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const RunResult r = RunMoriven(args, opts_);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, HasSubstr(Sjis("### ファイルが作成できません"_sj)));
      EXPECT_THAT(r.err,
                  HasSubstr("\"" + dir_.Path(kDic + ".lock") + "\": " +
                            Sjis("ほかの名前でもリンクされたファイルです"_sj)));
      EXPECT_EQ(dir_.ReadFile("notes.txt"), content);
      struct stat st;
      ASSERT_EQ(::stat(dir_.Path(kDic + ".lock").c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 2u);
      EXPECT_TRUE(dir_.ReadFile(kDic) == dictionary);  // no bytes shown
      EXPECT_FALSE(dir_.Exists(kDic + ".new"));
    }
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
