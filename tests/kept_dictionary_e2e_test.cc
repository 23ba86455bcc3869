// A dictionary the user keeps: a run that read no line of its word file
// changes nothing, --dry-run shows a run without making its change, and
// --backup keeps the file a run replaces under a second name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::HasSubstr;

// One well-formed entry line: the reading, a tab, the quoted written form, a colon and the word
// whose conjugation it follows. The unreadable text below breaks that shape in two ways: its first
// line has spaces where the tab belongs, its second leaves out the quotes.
const std::string kWords = Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);
// Two entry lines, neither of which can be read.
const std::string kUnreadable =
    Sjis("もっていく 持って行く いく\r\nくる\t来る:くる\r\n"_sj);

// Gives each test its own temporary directory, which is also the program's working directory, so
// bare names such as d.dic on the command line and the names passed to dir_ mean the same files.
// GoogleTest builds a new fixture object per test, so changes to opts_ made in one test do not
// reach the next.
class KeptDictionary : public ::testing::Test {
 protected:
  void SetUp() override { opts_.cwd = dir_.path(); }

  RunResult Run(const std::vector<std::string>& args) {
    return RunMoriven(args, opts_);
  }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const { return dir_.Names(); }

  TempDir dir_;
  RunOptions opts_;
};

// Each case runs the same unreadable word file, once its starting state is set, and expects one
// failure text, exit code 1 and an unchanged directory. Having no dictionary at the start does not
// alter the message.
TEST_F(KeptDictionary, ARunThatReadNoLineCommitsNothing) {
  dir_.WriteFile("words.txt", kWords);
  dir_.WriteFile("bad.txt", kUnreadable);
  ASSERT_EQ(Run({"words.txt", "-q", "-o", "d.dic"}).exit_code, 0);
  const std::string old = *dir_.ReadFile("d.dic");
  // The count of 2 is the number of lines in kUnreadable and must change with it. The message
  // names the dictionary by its full path although -o was given the bare d.dic.
  const std::string failure =
      Sjis(
          "### 単語ファイルのどの行も読めませんでした (不正な行 2 行)\r\n"
          "辞書 \""_sj) +
      dir_.Path("d.dic") + Sjis("\" はこの実行の前のままです.\r\n"_sj);
  static const struct {
    const char* name;
    std::vector<std::string> args;
    bool dictionary_before;
  } cases[] = {
      {"over the old one", {"-y"}, true},
      {"--add", {"-a"}, true},
      {"--remove", {"-r"}, true},
      {"--strict", {"-y", "--strict"}, true},
      {"no dictionary yet", {}, false},
      {"--add, no dictionary yet", {"-a"}, false},
  };
  // The state is rebuilt for every case, so a run that wrongly changed d.dic fails its own case
  // without upsetting the following ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dictionary_before) {
      dir_.WriteFile("d.dic", old);
    } else {
      std::filesystem::remove(dir_.Path("d.dic"));
    }
    // Taken after the case's set-up, so that the later comparison catches a created or deleted
    // dictionary as well as any working file left beside it.
    const std::vector<std::string> names_before = Names();
    std::vector<std::string> args = {"bad.txt", "-q", "-o", "d.dic"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, failure);
    EXPECT_EQ(Names(), names_before);
    if (c.dictionary_before) {
      // Compared inside EXPECT_TRUE, so a mismatch does not print the dictionary's binary bytes.
      EXPECT_TRUE(*dir_.ReadFile("d.dic") == old);
    }
  }
  // A word file of comments only still makes the empty dictionary.
  dir_.WriteFile("comments.txt", Sjis(";comment\r\n\r\n"_sj));
  // What counts as failure is having unreadable lines and no readable one. Here both counts are
  // zero, so the run commits and exits with 0.
  const RunResult empty = Run({"comments.txt", "-q", "-o", "e.dic"});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_TRUE(dir_.Exists("e.dic"));
  // The listing is unchanged.
  EXPECT_EQ(Run({"bad.txt", "-q", "-l"}).exit_code, 0);
}

// The word file is UTF-16 text that the run, given no encoding option, cannot read as entries. The
// hint is looked for in the terminal's text, which the test compares as UTF-8, and not in a piped
// standard error.
TEST_F(KeptDictionary, ARunThatReadNoLineGivesTheEncodingHintOnATerminal) {
  dir_.WriteFile("utf16.txt",
                 Iconv(ToUtf8(kWords + kWords + kWords), "UTF-16LE", "UTF-8"));
  opts_.terminal = true;
  const RunResult r = Run({"utf16.txt", "-o", "d.dic"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.terminal, HasSubstr("どの行も読めませんでした"));
  EXPECT_THAT(r.terminal, HasSubstr("--input-encoding=utf-16"));
  EXPECT_FALSE(dir_.Exists("d.dic"));
}

// The text that replaces the closing line's last words in a --dry-run.
std::string DryRunText(std::string_view done) {
  // A chain with a default: a text that is neither the "created" nor the "added" ending is taken
  // as the removal one. A new closing text in the cases below therefore needs its own branch here,
  // or it would get the wrong expectation.
  const std::string_view would = done == "を作成しました"_sj ? "を作成します"_sj
                                 : done == "に追加しました"_sj
                                     ? "に追加します"_sj
                                     : "から削除します"_sj;
  return Sjis(would) + Sjis(" (--dry-run なので何も変えていません)"_sj);
}

// Runs each command line twice from the same starting state, first with --dry-run and then for
// real. The real run's output serves as the expectation for the dry one, so the messages need not
// be spelled out here.
TEST_F(KeptDictionary, DryRunDoesEverythingButTheCommit) {
  // Holds the entry already in old.dic and one that is not, so the add and remove cases meet both
  // a known and an unknown entry.
  const std::string more =
      kWords + Sjis("もってくる\t\"持って来る\":くる\r\n"_sj);
  dir_.WriteFile("words.txt", kWords);
  dir_.WriteFile("more.txt", more);
  ASSERT_EQ(Run({"words.txt", "-q", "-o", "old.dic"}).exit_code, 0);
  const std::string old = *dir_.ReadFile("old.dic");
  static const struct {
    const char* name;
    std::vector<std::string> args;
    bool dictionary_before;
    // Expected of both runs: a dry run reports the failure the real one would have, as
    // --no-clobber over an existing file shows with 1.
    int exit_code;
    std::string_view done;  // the closing line's last words; empty: none
  } cases[] = {
      {"a new dictionary", {}, false, 0, "を作成しました"_sj},
      {"over the old one", {"-y"}, true, 0, "を作成しました"_sj},
      {"--add", {"-a"}, true, 0, "に追加しました"_sj},
      {"--add, no dictionary yet", {"-a"}, false, 0, "を作成しました"_sj},
      {"--remove", {"-r"}, true, 0, "から削除しました"_sj},
      {"--no-clobber", {"-n"}, true, 1, {}},
      {"--strict", {"-y", "--strict"}, true, 0, "を作成しました"_sj},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"more.txt", "-v", "-o", "d.dic"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Called before each of the two runs. Without the second call the real run would start from
    // whatever the dry run left, and a difference between them could have two causes.
    auto prepare = [&] {
      if (c.dictionary_before) {
        dir_.WriteFile("d.dic", old);
      } else {
        std::filesystem::remove(dir_.Path("d.dic"));
      }
    };
    prepare();
    const std::vector<std::string> names_before = Names();
    std::vector<std::string> dry_args = args;
    dry_args.push_back("--dry-run");
    const RunResult dry = Run(dry_args);
    EXPECT_EQ(Names(), names_before);
    if (c.dictionary_before) {
      EXPECT_TRUE(*dir_.ReadFile("d.dic") == old);
    }
    prepare();
    const RunResult real = Run(args);
    EXPECT_EQ(dry.exit_code, c.exit_code);
    EXPECT_EQ(real.exit_code, c.exit_code);
    EXPECT_TRUE(dry.out == real.out);
    std::string expected = real.err;
    const std::string done = Sjis(c.done);
    if (!done.empty()) {
      // Searching with the line end attached finds the words where they close a line, while the
      // replacement covers done.size() bytes and so keeps the CR LF. For --add, "に追加しました" becomes
      // "に追加します" plus the --dry-run note. With an empty done the two error outputs must be
      // identical.
      const std::size_t at = expected.find(done + "\r\n");
      ASSERT_NE(at, std::string::npos) << real.err;
      expected.replace(at, done.size(), DryRunText(done));
    }
    EXPECT_EQ(dry.err, expected);
  }
}

// The file's inode number; 0 when nothing is there.
ino_t InodeOf(const std::string& path) {
  // lstat looks at the name itself, so a symbolic link yields its own inode and not its target's.
  // That keeps a link to the old file from passing as a second name of it.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Backup : public KeptDictionary {
 protected:
  // The base set-up comes first because Run needs the working directory it sets. The dictionary is
  // made by the program itself, so old_ holds one that --add and --remove can read. If the
  // assertion fails, GoogleTest does not run the test body.
  void SetUp() override {
    KeptDictionary::SetUp();
    dir_.WriteFile("words.txt", kWords);
    dir_.WriteFile("more.txt",
                   kWords + Sjis("もってくる\t\"持って来る\":くる\r\n"_sj));
    ASSERT_EQ(Run({"words.txt", "-q", "-o", "old.dic"}).exit_code, 0);
    old_ = *dir_.ReadFile("old.dic");
  }
  std::string old_;
};

TEST_F(Backup, KeepsTheReplacedFileUnderItsBackupName) {
  // Numbered names go one past the highest number present, not to the first gap: ~2~ alone gives
  // ~3~, and ~1~ with ~12~ gives ~13~, while ~x~ has no number to count. An empty backup name
  // means the run still succeeds but leaves no second name.
  static const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> there;  // files beside d.dic before the run
    const char* backup;              // the name the old file gets; "": none
  } cases[] = {
      {"-y -b", {"-y", "-b"}, {}, {}, "d.dic~"},
      {"--add --backup", {"-a", "--backup"}, {}, {}, "d.dic~"},
      {"--remove --backup=simple", {"-r", "--backup=simple"}, {}, {}, "d.dic~"},
      {"existing, numbered there",
       {"-a", "--backup=existing"},
       {},
       {"d.dic.~2~"},
       "d.dic.~3~"},
      {"numbered, past the highest",
       {"-a", "--backup=t"},
       {},
       {"d.dic.~1~", "d.dic.~12~", "d.dic.~x~", "d.dic.~09~"},
       "d.dic.~13~"},
      {"numbered, none yet", {"-a", "--backup=numbered"}, {}, {}, "d.dic.~1~"},
      {"never is simple, over an old backup",
       {"-a", "--backup=never"},
       {},
       {"d.dic~", "d.dic.~1~"},
       "d.dic~"},
      {"an abbreviation", {"-a", "--backup=num"}, {}, {}, "d.dic.~1~"},
      {"--suffix alone", {"-a", "--suffix=.bak"}, {}, {}, "d.dic.bak"},
      {"VERSION_CONTROL",
       {"-a", "-b"},
       {{"VERSION_CONTROL", "numbered"}},
       {},
       "d.dic.~1~"},
      {"--backup wins over VERSION_CONTROL",
       {"-a", "--backup=simple"},
       {{"VERSION_CONTROL", "numbered"}},
       {},
       "d.dic~"},
      {"SIMPLE_BACKUP_SUFFIX",
       {"-a", "-b"},
       {{"SIMPLE_BACKUP_SUFFIX", ".old"}},
       {},
       "d.dic.old"},
      {"SIMPLE_BACKUP_SUFFIX with a separator",
       {"-a", "-b"},
       {{"SIMPLE_BACKUP_SUFFIX", "/x"}},
       {},
       "d.dic~"},
      {"in MORIVEN_OPTIONS",
       {"-a"},
       {{"MORIVEN_OPTIONS", "-b --suffix=.b"}},
       {},
       "d.dic.b"},
      {"--backup=none", {"-a", "--backup=none"}, {}, {}, ""},
      {"-b off by VERSION_CONTROL",
       {"-a", "-b"},
       {{"VERSION_CONTROL", "off"}},
       {},
       ""},
      {"--dry-run", {"-a", "-b", "--dry-run"}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case, since a backup left by an earlier case would change the next
    // number chosen. The fixture's directory only supplies the word file here.
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    o.env = c.env;
    dir.WriteFile("more.txt", *dir_.ReadFile("more.txt"));
    dir.WriteFile("d.dic", old_);
    // These bytes differ from old_, so where an earlier backup has the chosen name, the content
    // check below shows that it was replaced.
    for (const std::string& name : c.there) dir.WriteFile(name, "earlier");
    // Must be read before the run, while d.dic is still the old file; afterwards that name belongs
    // to the new dictionary.
    const ino_t old_inode = InodeOf(dir.Path("d.dic"));
    std::vector<std::string> args = {"more.txt", "-q", "-o", "d.dic"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunMoriven(args, o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> expected = c.there;
    expected.insert(expected.end(), {"d.dic", "more.txt"});
    const std::string backup = c.backup;
    if (!backup.empty()) {
      expected.push_back(backup);
      // The old file itself, under its second name: nothing was copied.
      EXPECT_EQ(InodeOf(dir.Path(backup)), old_inode);
      EXPECT_TRUE(*dir.ReadFile(backup) == old_);
      EXPECT_THAT(r.err, HasSubstr(Sjis("前の辞書は \""_sj) + dir.Path(backup) +
                                   Sjis("\" に残しました\r\n"_sj)));
    }
    // In the "never" case d.dic~ is listed twice, as a file already there and as the backup.
    // std::unique drops adjacent duplicates only, so the sort has to come first; it also matches
    // the order of Names().
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()),
                   expected.end());
    EXPECT_EQ(dir.Names(), expected);
    // An equivalence, not just a check for change: the dictionary keeps its old bytes exactly when
    // the case has --dry-run. Cases with backups turned off must still rewrite it.
    EXPECT_EQ(
        *dir.ReadFile("d.dic") == old_,
        std::find(c.args.begin(), c.args.end(), "--dry-run") != c.args.end());
  }
  // No backup of a dictionary that was not there.
  const RunResult fresh = Run({"more.txt", "-q", "-b", "-o", "new.dic"});
  EXPECT_EQ(fresh.exit_code, 0);
  EXPECT_FALSE(dir_.Exists("new.dic~"));
}

// Each case makes the backup name unusable and expects the whole run to be refused, with the
// dictionary and the directory's names as they were.
TEST_F(Backup, RefusesABackupNameItMayNotReplace) {
  const bool root = ::geteuid() == 0;
  static const struct {
    const char* name;
    std::string suffix;
    // The table is static and the directory is made anew for each case, so the function receives
    // it as an argument instead of capturing it. An ASSERT inside returns from this function
    // alone, and the loop goes on.
    std::function<void(const TempDir&)> put;  // what stands at the name
    std::string problem;                      // the detail line's cause
    bool needs_root;
  } cases[] = {
      {"a symbolic link", "~",
       [](const TempDir& d) {
         // The target exists and is a plain file, so the refusal is about the link itself. The
         // check of the target's bytes at the end shows that nothing was written through it.
         ASSERT_EQ(::symlink("target", d.Path("d.dic~").c_str()), 0);
       },
       Sjis("シンボリックリンクです"_sj), false},
      {"a directory", "~",
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir(d.Path("d.dic~").c_str(), 0700), 0);
       },
       Sjis("ディレクトリです"_sj), false},
      {"a FIFO", "~",
       [](const TempDir& d) {
         ASSERT_EQ(::mkfifo(d.Path("d.dic~").c_str(), 0600), 0);
       },
       Sjis("FIFO です"_sj), false},
      {"a file with two names", "~",
       [](const TempDir& d) {
         ASSERT_EQ(::link(d.Path("target").c_str(), d.Path("d.dic~").c_str()),
                   0);
       },
       Sjis("ほかの名前でもリンクされたファイルです"_sj), false},
      {"another user's file", "~",
       [](const TempDir& d) {
         d.WriteFile("d.dic~", "theirs");
         ASSERT_EQ(::chown(d.Path("d.dic~").c_str(), kUnprivilegedId,
                           kUnprivilegedId),
                   0);
       },
       Sjis("ほかのユーザーのファイルです"_sj), true},
      {"the lock's name", ".lock", [](const TempDir&) {},
       Sjis("この実行のロックか新しいファイルの名前です"_sj), false},
      {"the new file's name", ".new", [](const TempDir&) {},
       Sjis("この実行のロックか新しいファイルの名前です"_sj), false},
      {"the word file", ".txt",
       [](const TempDir& d) {
         d.WriteFile("d.dic.txt", *d.ReadFile("more.txt"));
       },
       Sjis("単語ファイルそのものです"_sj), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a file to another user needs root, so only that case is passed over and the others
    // still run.
    if (c.needs_root && !root) continue;
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    dir.WriteFile("more.txt", *dir_.ReadFile("more.txt"));
    dir.WriteFile("target", "target");
    dir.WriteFile("d.dic", old_);
    // Runs after "target" is written, because the hard link case needs it, and before the names
    // are recorded, so that the obstacle must still be there afterwards.
    c.put(dir);
    const std::vector<std::string> names_before = dir.Names();
    // In the .txt case the word file is d.dic.txt, the very name the backup would take, so making
    // the backup would replace the run's own input.
    const std::string word_file = c.suffix == ".txt" ? "d.dic.txt" : "more.txt";
    const RunResult r = RunMoriven(
        {word_file, "-v", "-a", "--suffix=" + c.suffix, "-o", "d.dic"}, o);
    EXPECT_EQ(r.exit_code, 1);
    // The refused backup is named relative, as -o gave it, unlike the success message, which shows
    // the full path.
    EXPECT_THAT(r.err, HasSubstr(Sjis("### ファイルが作成できません\r\n"
                                      "バックアップ \""_sj) +
                                 "d.dic" + c.suffix + Sjis("\" の作成: "_sj) +
                                 c.problem));
    EXPECT_EQ(dir.Names(), names_before);
    EXPECT_TRUE(*dir.ReadFile("d.dic") == old_);
    EXPECT_EQ(dir.ReadFile("target"), "target");
  }
}

// A bad control value is refused from the option and from the environment alike. Suffixes differ:
// --suffix=a/b is an error, while a separator in SIMPLE_BACKUP_SUFFIX falls back to "~", as the
// earlier table shows.
TEST_F(Backup, RefusesAControlOrSuffixItDoesNotKnow) {
  static const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string named;
  } cases[] = {
      {{"--backup=sometimes"}, {}, "--backup=sometimes"},
      {{"--backup=n"}, {}, "--backup=n"},  // none, nil, never, numbered
      {{"-b"}, {{"VERSION_CONTROL", "bogus"}}, "VERSION_CONTROL=bogus"},
      {{"--suffix=a/b"}, {}, "--suffix=a/b"},
  };
  // Written once for all cases, which works because each refused run must leave it as it is.
  dir_.WriteFile("d.dic", old_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    // Assigns the whole list, so a VERSION_CONTROL set by one case is gone in the next.
    opts_.env = c.env;
    std::vector<std::string> args = {"more.txt", "-v", "-a", "-o", "d.dic"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(Sjis("### パラメータが違います"_sj)));
    EXPECT_THAT(r.err,
                HasSubstr(Sjis("バックアップの指定 \""_sj) + c.named + "\""));
    EXPECT_TRUE(*dir_.ReadFile("d.dic") == old_);
  }
}

}  // namespace
}  // namespace moriven::e2e
