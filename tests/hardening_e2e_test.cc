// The program in a shared temporary directory and under a user who stops
// it: what stands at the dictionary's path is never followed or written
// through, two runs never share a dictionary, no key comes from the word
// file, every input loop ends on a signal, and a terminal is never handed
// control bytes it would obey.
//
// The shared directory is a mode-1777 directory that the test's own user
// owns; another user's files in it are made by changing their owner, so
// nothing here depends on the kernel's own protections (which do not
// apply in such a directory anyway). Tests run as root.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr uid_t kOtherUser = kUnprivilegedId;

std::string CannotCreate() {
  return WithUsage("### ファイルが作成できません"_sj);
}
std::string Question(const std::string& absolute) {
  return "\"" + absolute + "\" " + Sjis("はすでに存在します."_sj) + "\r\n\r\n" +
         Sjis("上書きしてよろしいですか？(y/n) "_sj);
}

// Everything a directory holds, one level deep: each name with its type,
// mode, owner and bytes (or a link's target).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string path = entry.path().string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string what =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      what += std::string(std::istreambuf_iterator<char>(in), {});
    }
    seen[entry.path().filename().string()] = what;
  }
  return seen;
}

bool IsSound(const std::string& path) {
  return CheckDictionary(path).status() != CheckStatus::kDamaged;
}

// One line registering the forms of もっていく.
std::string OneEntry() {
  return Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);
}

// The user's home (the word file, notes, the working directory) and a
// shared sticky directory as TMP.
class Hardening : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root to own files as another user";
    ASSERT_EQ(::chmod(shared_.path().c_str(), 01777), 0);
    home_.WriteFile("words.txt", OneEntry());
    home_.WriteFile("notes.txt", "my notes\n");
    opts_.cwd = home_.path();
    opts_.tmp = shared_.path() + "/";
    opts_.timeout_ms = 10000;
  }
  std::string DicPath() const { return shared_.Path(kDic); }
  RunResult Run(const std::vector<std::string>& args) {
    return RunMoriven(args, opts_);
  }
  // Runs, and expects both directories unchanged but for the dictionary.
  RunResult RunChangingNothing(const std::vector<std::string>& args) {
    auto home_before = Snapshot(home_.path());
    auto shared_before = Snapshot(shared_.path());
    RunResult r = Run(args);
    EXPECT_EQ(Snapshot(home_.path()), home_before);
    EXPECT_EQ(Snapshot(shared_.path()), shared_before);
    return r;
  }

  TempDir home_;
  TempDir shared_;
  RunOptions opts_;
};

TEST_F(Hardening, NothingAtThePathIsFollowedOrWrittenThrough) {
  const std::string notes = home_.Path("notes.txt");
  auto link_to = [&](const std::string& target, uid_t owner) {
    return [=, this] {
      ASSERT_EQ(::symlink(target.c_str(), DicPath().c_str()), 0);
      ASSERT_EQ(::lchown(DicPath().c_str(), owner, owner), 0);
    };
  };
  const struct {
    const char* label;
    std::function<void()> make;
  } cases[] = {
      {"another user's link to the user's notes", link_to(notes, kOtherUser)},
      {"the user's own link to the notes", link_to(notes, 0)},
      {"a dangling link to a file to be",
       link_to(home_.Path(".profile"), kOtherUser)},
      {"a link to /dev/zero", link_to("/dev/zero", kOtherUser)},
      {"a link to /dev/null", link_to("/dev/null", kOtherUser)},
      {"a FIFO", [this] { ASSERT_EQ(::mkfifo(DicPath().c_str(), 0666), 0); }},
      {"a directory",
       [this] { ASSERT_EQ(::mkdir(DicPath().c_str(), 0777), 0); }},
      {"another user's file in the sticky directory",
       [this] {
         shared_.WriteFile(kDic, "old", 0666);
         ASSERT_EQ(::chown(DicPath().c_str(), kOtherUser, kOtherUser), 0);
       }},
      {"a file nobody may write, even root",
       [this] { shared_.WriteFile(kDic, "old", 0444); }},
      {"a second name of the user's notes",
       [&] { ASSERT_EQ(::link(notes.c_str(), DicPath().c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(DicPath());
    c.make();
    opts_.stdin_bytes = "y";  // would answer a question, were one asked
    RunResult r = RunChangingNothing({"words.txt"});
    EXPECT_EQ(r.err, CannotCreate());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(home_.Exists(".profile"));
}

TEST_F(Hardening, ALinkOnTheWayIsFollowedOnlyWhenTheKernelsRuleWouldFollowIt) {
  // The user's own dictionary elsewhere, reached through a link named as
  // a directory of TMP or -o. The kernel's rule (when it is on) decides
  // the same: the program's own holds where it is off.
  constexpr uid_t kThirdUser = kOtherUser - 1;
  TempDir elsewhere;
  const std::string victim = elsewhere.Path(kDic);
  const std::string old_dictionary(4096, 'd');
  const struct {
    const char* label;
    bool in_shared;  // the link in the sticky shared directory
    uid_t link_owner;
    uid_t shared_owner;  // the shared directory's owner
    bool with_output;    // named by -o instead of TMP
    bool followed;
  } cases[] = {
      {"another user's link", true, kOtherUser, 0, false, false},
      {"another user's link, named by -o", true, kOtherUser, 0, true, false},
      {"the user's own link", true, 0, 0, false, true},
      {"the shared directory's owner's link", true, kOtherUser, kOtherUser,
       false, true},
      {"a third user's link", true, kThirdUser, kOtherUser, false, false},
      {"another user's link outside a shared directory", false, kOtherUser, 0,
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    elsewhere.WriteFile(kDic, old_dictionary, 0600);
    ASSERT_EQ(::chown(shared_.path().c_str(), c.shared_owner, 0), 0);
    const std::string link = (c.in_shared ? shared_ : home_).Path("work");
    std::filesystem::remove(link);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    std::vector<std::string> args = {"words.txt", "--yes"};
    opts_.tmp = link + "/";
    if (c.with_output) {
      args.push_back("--output=" + link + "/" + kDic);
      opts_.tmp = home_.path() + "/";
    }
    RunResult r = Run(args);
    if (c.followed) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_TRUE(IsSound(victim));
      EXPECT_THAT(r.err, HasSubstr("\"" + link + "/" + kDic + "\" "));
    } else {
      EXPECT_EQ(r.err, CannotCreate());
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(elsewhere.ReadFile(kDic), old_dictionary);
    }
    std::filesystem::remove(link);
  }
}

TEST_F(Hardening, ANewDictionaryIsItsOwnersAlone) {
  // Even where the umask lets others read (as the usual 022 does).
  ASSERT_EQ(Run({"words.txt"}).exit_code, 0);
  struct stat st;
  ASSERT_EQ(::stat(DicPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Hardening, WhatTakesTheFilesPlaceBeforeItsOpenIsRefusedToo) {
  // The shim renames the prepared object over the dictionary, a sound file
  // of the user's, right after the program's look at it and before its
  // open: only the open and what it finds can refuse it then.
  const std::string notes = home_.Path("notes.txt");
  const std::string swap_in = shared_.Path("swap-in");
  const struct {
    const char* label;
    std::function<void()> make;
    std::vector<std::string> args;
    std::filesystem::file_type left;
  } cases[] = {
      {"a link to the user's notes, then overwritten",
       [&] { ASSERT_EQ(::symlink(notes.c_str(), swap_in.c_str()), 0); },
       {"words.txt"},
       std::filesystem::file_type::symlink},
      {"a FIFO, then added to",
       [&] { ASSERT_EQ(::mkfifo(swap_in.c_str(), 0666), 0); },
       {"--add", "words.txt"},
       std::filesystem::file_type::fifo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(DicPath());
    opts_.env.clear();
    ASSERT_EQ(Run({"words.txt"}).exit_code, 0);
    c.make();
    opts_.env = {{"LD_PRELOAD", FAULT_SHIM},
                 {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                 {"FAULT_SWAP_IN", swap_in}};
    opts_.stdin_bytes = "y";
    RunResult r = Run(c.args);
    EXPECT_EQ(r.err, CannotCreate());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(home_.ReadFile("notes.txt"), "my notes\n");
    EXPECT_EQ(std::filesystem::symlink_status(DicPath()).type(), c.left);
    EXPECT_FALSE(shared_.Exists("swap-in"));  // the swap was made
  }
  opts_.env.clear();
}

TEST_F(Hardening, AnotherUsersFileIsAskedAboutOutsideASharedDirectory) {
  // Only a sticky directory that every user may write makes ownership
  // count: not a plain one, nor a sticky one only its owner writes.
  opts_.tmp = home_.path() + "/";
  for (const mode_t mode : {0755, 01755}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(home_.path().c_str(), mode), 0);
    home_.WriteFile(kDic, "old", 0666);
    ASSERT_EQ(::chown(home_.Path(kDic).c_str(), kOtherUser, kOtherUser), 0);
    opts_.stdin_bytes = "n";
    RunResult r = Run({"words.txt"});
    EXPECT_EQ(r.err, Banner() + Question(home_.Path(kDic)) + "No\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(home_.ReadFile(kDic), "old");
  }
}

TEST_F(Hardening, AFileAnyoneMayWriteIsOverwrittenByRoot) {
  // A write bit for the group or for others is enough: only a file with
  // none is read-only for root too.
  for (const mode_t mode : {0460, 0406}) {
    SCOPED_TRACE(mode);
    shared_.WriteFile(kDic, "old", mode);
    opts_.stdin_bytes = "y";
    RunResult r = Run({"words.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(IsSound(DicPath()));
  }
}

TEST_F(Hardening, ASwapDuringTheQuestionChangesNothingThatIsWritten) {
  shared_.WriteFile(kDic, "old");
  const std::string moved = shared_.Path("moved.DIC");
  opts_.terminal = true;
  TerminalStep swap{ToUtf8(Sjis("(y/n) "_sj)), 50, "y", 0};
  swap.action = [&] {
    ASSERT_EQ(::rename(DicPath().c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(home_.Path("notes.txt").c_str(), DicPath().c_str()), 0);
  };
  opts_.steps = {swap};
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.terminal;
  EXPECT_EQ(home_.ReadFile("notes.txt"), "my notes\n");
  // The new dictionary is renamed over the name: the link is replaced,
  // never followed, and the file asked about is left as it was.
  EXPECT_THAT(r.out, HasSubstr(Sjis(" を登録しました"_sj)));
  EXPECT_EQ(shared_.ReadFile("moved.DIC"), "old");
  EXPECT_FALSE(std::filesystem::is_symlink(DicPath()));
  EXPECT_TRUE(IsSound(DicPath()));
}

TEST_F(Hardening, ASecondRunNeitherWaitsNorWrites) {
  ASSERT_EQ(Run({"words.txt"}).exit_code, 0);
  const std::string first = *shared_.ReadFile(kDic);
  // The first run's lock, held here as a run would hold it; a shared lock
  // too, which a run that took one would share with another.
  for (const int kind : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(kind);
    const int held = ::open((DicPath() + ".lock").c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, kind | LOCK_NB), 0);
    opts_.stdin_bytes = "y";
    RunResult r = RunChangingNothing({"words.txt"});
    ::close(held);
    EXPECT_EQ(r.err, CannotCreate());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(shared_.ReadFile(kDic), first);
  }
}

// While the run writes its new file, another process takes that file's
// name: a second run whose dictionary it is, an mv of another file over
// it, an mv of the file itself elsewhere. The run ends with the write
// failure, its detail line naming the new file; the old dictionary stays,
// and what took the name, or the moved file, is left as it is.
TEST_F(Hardening, OnlyTheFileTheRunWroteReachesThePath) {
  ASSERT_EQ(Run({"words.txt"}).exit_code, 0);
  const std::string old = *shared_.ReadFile(kDic);
  home_.WriteFile("more.txt", Sjis("くる\t\"来る\":くる\r\n"_sj));
  ASSERT_EQ(Run({"more.txt", "-o", home_.Path("more.dic")}).exit_code, 0);
  const std::string more = *home_.ReadFile("more.dic");
  const std::string new_name = kDic + ".new";
  auto quoted = [](const std::string& path) { return "'" + path + "'"; };
  const struct {
    const char* label;
    std::string command;
    std::map<std::string, std::string> left;  // beside the dictionary
  } cases[] = {
      {"a second run whose dictionary is the new file",
       std::string(MORIVEN_BINARY) + " -q -y " +
           quoted(home_.Path("more.txt")) + " -o " +
           quoted(shared_.Path(new_name)) + " >/dev/null 2>&1",
       {{new_name, more}}},
      {"another file moved over the new file",
       "mv " + quoted(shared_.Path("other")) + " " +
           quoted(shared_.Path(new_name)),
       {{new_name, "other\n"}}},
      {"the new file moved away",
       "mv " + quoted(shared_.Path(new_name)) + " " +
           quoted(shared_.Path("moved")),
       {{"moved", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    shared_.WriteFile("other", "other\n");
    RunOptions opts = opts_;
    opts.env = {{"LANG", "C.UTF-8"},
                {"LD_PRELOAD", FAULT_SHIM},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                {"FAULT_WRITE_AT", "1"},
                {"FAULT_ACTION", "run"},
                {"FAULT_COMMAND", c.command}};
    const RunResult r = RunMoriven({"-v", "words.txt", "--yes"}, opts);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err,
                HasSubstr(Sjis("### ファイルの書きこみに失敗しました\r\n"
                               "辞書ファイル \""_sj) +
                          shared_.Path(new_name) +
                          Sjis("\" への書きこみ: 実行のあいだに移されたか"
                               "ほかのファイルに置きかえられました\r\n"_sj)));
    EXPECT_EQ(shared_.ReadFile(kDic), old);
    std::filesystem::remove(shared_.Path("other"));
    std::map<std::string, std::string> beside;
    for (const auto& [name, what] : Snapshot(shared_.path())) {
      if (name == kDic) continue;
      beside[name] = what.substr(what.find(' ', what.find(' ') + 1) + 1);
      std::filesystem::remove(shared_.Path(name));
    }
    if (c.left.contains("moved")) beside["moved"].clear();  // its bytes vary
    EXPECT_EQ(beside, c.left);
  }
}

TEST_F(Hardening, TheWordFileCannotBeItsOwnDictionary) {
  opts_.tmp = "./";
  home_.WriteFile(kDic, OneEntry());
  opts_.stdin_bytes = "y";
  RunResult r = RunChangingNothing({kDic});
  EXPECT_EQ(r.err, CannotCreate());
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Hardening, NoKeyIsReadFromAWordFileOnStandardInput) {
  // 0xD7 would be the yes key ﾗ.
  for (const char* name : {"/dev/stdin", "/proc/self/fd/0"}) {
    SCOPED_TRACE(name);
    shared_.WriteFile(kDic, "old");
    opts_.stdin_bytes = "\xD7" + OneEntry();
    RunResult r = Run({name});
    EXPECT_EQ(r.err, Banner() + Question(DicPath()) + "No\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(shared_.ReadFile(kDic), "old");
  }
}

// A word file, endless or huge, that holds the run in one of its input
// loops when the signal comes.
struct InputLoop {
  const char* name;  // the case's name in test listings
  std::vector<std::string> args;
  int signal;
};

// The case as test listings show it.
void PrintTo(const InputLoop& c, std::ostream* os) { *os << c.name; }

class SignalInAnInputLoop : public Hardening,
                            public ::testing::WithParamInterface<InputLoop> {
 protected:
  void SetUp() override {
    Hardening::SetUp();
    if (IsSkipped()) return;
    const std::string zeros = home_.Path("zeros.txt");
    { std::ofstream create(zeros); }
    std::filesystem::resize_file(zeros, std::uintmax_t{2} << 30);  // sparse
    const std::string one_line = home_.Path("one_line.txt");
    std::ofstream(one_line, std::ios::binary) << "\x82\xA0";  // no UTF-8
    std::filesystem::resize_file(one_line, std::uintmax_t{2} << 30);
    ASSERT_EQ(::mkfifo(home_.Path("fifo").c_str(), 0666), 0);
  }
};

TEST_P(SignalInAnInputLoop, EndsTheRunByIt) {
  const InputLoop& c = GetParam();
  opts_.terminal = true;
  opts_.steps = {{"ver. 1.00", 300, "", c.signal}};
  RunResult r = Run(c.args);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, c.signal) << r.terminal;
  EXPECT_THAT(r.terminal, Not(HasSubstr(ToUtf8(Sjis("終了しました"_sj)))));
  EXPECT_THAT(r.terminal, Not(HasSubstr("###")));
  EXPECT_TRUE(r.terminal_restored);
  // A run ended by a signal leaves no dictionary where there was none,
  // and nothing beside the path.
  if (c.args.size() == 1) {
    EXPECT_FALSE(std::filesystem::exists(DicPath()));
    EXPECT_FALSE(std::filesystem::exists(DicPath() + ".new"));
    EXPECT_FALSE(std::filesystem::exists(DicPath() + ".lock"));
  }
}

const InputLoop kInputLoops[] = {
    {"Utf8DetectionOfADevice", {"/dev/zero", "/EXTRA"}, SIGINT},
    {"Utf8DetectionOfARegularFile", {"zeros.txt", "/EXTRA"}, SIGTERM},
    {"TheRestOfACutLineSkipped", {"one_line.txt", "/EXTRA"}, SIGHUP},
    {"OpeningAFifoWithoutAWriter", {"fifo", "/EXTRA"}, SIGINT},
    {"RegistrationFromADevice", {"/dev/zero"}, SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Hardening, SignalInAnInputLoop,
                         ::testing::ValuesIn(kInputLoops),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Hardening, APipedWordFileIsStreamedInBoundedMemory) {
  // 384 MiB of comments through a FIFO: held whole, they would show in
  // the peak memory.
  const std::string fifo = home_.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string line = ";" + std::string(62, 'c') + "\r\n";
    std::string piece;
    while (piece.size() < (1u << 20)) piece += line;
    const std::string first = OneEntry();
    bool ok = ::write(fd, first.data(), first.size()) > 0;
    for (int i = 0; ok && i < 384; ++i) {
      ok = ::write(fd, piece.data(), piece.size()) ==
           static_cast<ssize_t>(piece.size());
    }
    ::_exit(ok ? 0 : 1);
  }
  RunResult r = Run({"fifo", "/EXTRA"});
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_THAT(r.out, HasSubstr(Sjis("持って行か"_sj)));
  EXPECT_LT(r.max_rss_kb, 64 * 1024);
}

TEST_F(Hardening, CharactersThatDoNotConvertAreForgottenLineByLine) {
#ifdef MORIVEN_SANITIZED
  GTEST_SKIP() << "the sanitizers' memory and time, not the program's";
#endif
  // 8 MiB in which nearly every character becomes 〓: kept for the whole
  // run, their records would take hundreds of MiB. The files are written
  // a line at a time: the child's peak counts what the test held when it
  // forked.
  {
    std::ofstream ff(home_.Path("ff.txt"), std::ios::binary);
    ff << "\xEF\xBB\xBF";
    const std::string line = std::string(63, '\xFF') + "\n";
    for (int i = 0; i < (8 << 20) / 64; ++i) ff << line;
  }
  {
    std::ofstream noise(home_.Path("noise.bin"), std::ios::binary);
    std::mt19937 random(5);
    for (int i = 0; i < (8 << 20); ++i) {
      const auto byte = static_cast<char>(random() & 0xFF);
      if (byte != '\x1A') noise.put(byte);  // Ctrl-Z would end it
    }
  }
  static const struct {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"0xFF lines after a UTF-8 mark", {"ff.txt", "-l"}},
      {"random bytes as UTF-8", {"noise.bin", "-l", "--input-encoding=utf-8"}},
      {"random bytes as EUC-JP",
       {"noise.bin", "-l", "--input-encoding=euc-jp"}},
      {"random bytes as UTF-16",
       {"noise.bin", "-l", "--input-encoding=utf-16"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    opts_.stdout_file = "/dev/null";  // the reports would stay in the test
    RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_LT(r.max_rss_kb, 16 * 1024);
  }
}

TEST_F(Hardening, AnInvalidLineAfterAUtf8FirstPieceIsRefused) {
  // The first 64 KiB decide UTF-8; the bytes after them are no UTF-8.
  const std::string utf8_entry = ToUtf8(OneEntry());
  std::string words = utf8_entry;
  while (words.size() < 70 * 1024) words += ";" + std::string(60, 'c') + "\r\n";
  words += "x\xFFy\t\"x\":\xE3\x81\x84\xE3\x81\x8F\r\n" + utf8_entry;
  opts_.stdin_bytes = words;
  RunResult r = Run({"/dev/stdin", "/EXTRA"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("x〓y\t\"x\":いく は書式が不正です"));
  // Both entries listed, in UTF-8.
  const std::string form = "もっていか\t\"持って行か\"";
  const std::size_t first = r.out.find(form);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(r.out.find(form, first + 1), std::string::npos);
}

TEST_F(Hardening, AFileSizeLimitIsAFailedWriteNotADeath) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/faults/data/words.txt",
      std::ios::binary);
  home_.WriteFile("big.txt",
                  std::string(std::istreambuf_iterator<char>(in), {}));
  opts_.file_size_limit = 20000;
  RunResult r = Run({"big.txt"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(
      r.err, EndsWith("\r\n" + Sjis("### ファイルの書きこみに失敗しました"_sj) +
                      "\r\n"));
  // The forms reported are in no file: there was no dictionary before.
  EXPECT_FALSE(std::filesystem::exists(DicPath()));
  EXPECT_FALSE(std::filesystem::exists(DicPath() + ".new"));
  EXPECT_FALSE(std::filesystem::exists(DicPath() + ".lock"));
}

TEST_F(Hardening, QuitAndStopAtTheQuestionGiveTheTerminalBack) {
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const std::string question = ToUtf8(Sjis("(y/n) "_sj));
  opts_.terminal = true;

  shared_.WriteFile(kDic, "old");
  opts_.steps = {{question, 50, "", SIGQUIT}};
  RunResult quit = Run({"words.txt"});
  EXPECT_EQ(quit.signal, SIGQUIT);
  EXPECT_TRUE(quit.terminal_restored);
  EXPECT_EQ(shared_.ReadFile(kDic), "old");

  // Ctrl-Z: the shell's settings while stopped, raw again once continued
  // (the "n" is then neither echoed nor held for a line end).
  opts_.job_control = true;
  opts_.continue_after_ms = 600;
  TerminalStep stopped{"", 300, "", 0};
  stopped.look_at_terminal = true;
  TerminalStep continued{"", 700, "", 0};
  continued.look_at_terminal = true;
  opts_.steps = {
      {question, 50, "\x1A", 0}, stopped, continued, {"", 0, "n", 0}};
  RunResult stop = Run({"words.txt"});
  EXPECT_EQ(stop.exit_code, 1) << stop.terminal;
  EXPECT_EQ(stop.settings_as_before, (std::vector<bool>{true, false}));
  EXPECT_THAT(stop.terminal, EndsWith(question + "No\r\n"));
  EXPECT_TRUE(stop.terminal_restored);
  EXPECT_EQ(shared_.ReadFile(kDic), "old");
}

TEST_F(Hardening, ControlBytesReachATerminalOnlyAsEscapes) {
  const std::string line = "\x1B]0;owned\x07\t\"x\":\x7F";
  // An entry that is read, so that the run commits and names the path.
  home_.WriteFile("words.txt",
                  line + "\r\n" + Sjis("くる\t\"来る\":くる\r\n"_sj));
  const std::string shown = "\\x1B]0;owned\\x07\t\"x\":\\x7F";
  // A directory name in the closing line.
  const std::string odd = shared_.Path("d\x1B[2J");
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  opts_.tmp = odd + "/";
  opts_.terminal = true;

  RunResult piped = Run({"words.txt"});  // standard output a pipe
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_THAT(piped.out, HasSubstr(line + Sjis(" は"_sj)));  // byte for byte
  EXPECT_THAT(piped.out, Not(HasSubstr("\\x")));
  EXPECT_THAT(piped.terminal, HasSubstr(shared_.Path("d\\x1B[2J/") + kDic));
  EXPECT_THAT(piped.terminal, Not(HasSubstr("\x1B")));

  opts_.stdout_on_terminal = true;
  RunResult shown_run = Run({"words.txt", "/EXTRA"});
  EXPECT_EQ(shown_run.exit_code, 0);
  EXPECT_THAT(shown_run.terminal, HasSubstr(shown + ToUtf8(Sjis(" は"_sj))));
  EXPECT_THAT(shown_run.terminal, Not(HasSubstr("\x1B")));
  EXPECT_THAT(shown_run.terminal, Not(HasSubstr("\x07")));
}

TEST_F(Hardening, KovdumpNeverWaitsOnAFifo) {
  ASSERT_EQ(::mkfifo(home_.Path("fifo").c_str(), 0666), 0);
  RunOptions o;
  o.timeout_ms = 5000;
  RunResult r = RunProgram(KOVDUMP_BINARY, {"--check", home_.Path("fifo")}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "kovdump: cannot read " + home_.Path("fifo") +
                       ": not a regular file\r\n");
}

}  // namespace
}  // namespace moriven::e2e
