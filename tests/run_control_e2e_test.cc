// The program from the outside: command line, overwrite question, closing
// lines, exit codes, and the ends of a run that goes wrong.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "dictionary/block_file.h"
#include "e2e_util.h"
#include "platform/file.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::MatchesRegex;

std::string Question(const std::string& absolute) {
  return "\"" + absolute + "\" " + Sjis("はすでに存在します."_sj) + "\r\n\r\n" +
         Sjis("上書きしてよろしいですか？(y/n) "_sj);
}
std::string Created(const std::string& absolute) {
  return "\r\n\"" + absolute + "\" " + Sjis("を作成しました"_sj) + "\r\n";
}

// The bytes of a freshly created empty dictionary.
std::string EmptyDictionary() {
  std::string bytes;
  platform::MemoryFile bytes_file(&bytes);
  CreateEmptyDictionary(&bytes_file);
  return bytes;
}

// A directory with an empty word file; runs in it with TMP pointing there.
class RunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("words.txt", "");
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
  }
  RunResult Run(const std::vector<std::string>& args) {
    return RunMoriven(args, opts_);
  }
  std::string DicPath() const { return dir_.Path(kDic); }

  TempDir dir_{/*world_writable=*/true};
  RunOptions opts_;
};

TEST_F(RunControl, CommandLineFailures) {
  static const struct {
    std::vector<std::string> args;
    std::string console;
  } cases[] = {
      {{}, WithUsage("### ファイルを指定してください"_sj)},
      {{""}, WithUsage("### ファイルを指定してください"_sj)},
      {{"/?"}, Banner() + UsageLine()},
      {{"/h"}, Banner() + UsageLine()},
      {{"/HELP"}, Banner() + UsageLine()},
      {{"/?abc"}, Banner() + UsageLine()},
      {{"/x"}, WithUsage("### ファイルを指定してください"_sj)},
      {{"/"}, WithUsage("### ファイルを指定してください"_sj)},
      {{"missing.txt"}, WithUsage("### 単語ファイルがありません"_sj)},
      // The word file is opened before the options are looked at.
      {{"missing.txt", "/x"}, WithUsage("### 単語ファイルがありません"_sj)},
      {{"."}, WithUsage("### 単語ファイルがありません"_sj)},  // a directory
      {{"words.txt", "/EXTRAS"}, WithUsage("### パラメータが違います"_sj)},
      {{"words.txt", "/EX"}, WithUsage("### パラメータが違います"_sj)},
      {{"words.txt", "extra"}, WithUsage("### パラメータが違います"_sj)},
      {{"words.txt", "/x"}, WithUsage("### パラメータが違います"_sj)},
      {{"words.txt", "/"}, WithUsage("### パラメータが違います"_sj)},
      {{"words.txt", "/EXTRA", "/x", "/?"},
       WithUsage("### パラメータが違います"_sj)},
      {{"words.txt", "/?"}, Banner() + UsageLine()},
      {{"words.txt", "/extra", "/?"}, Banner() + UsageLine()},
  };
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.err, c.console) << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_EQ(r.exit_code, 1) << label;
    EXPECT_FALSE(dir_.Exists(kDic)) << label;
  }
}

TEST_F(RunControl, ListingModeTouchesNoDictionary) {
  dir_.WriteFile(kDic, "old");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"words.txt", "/EXTRA"},
           {"words.txt", "/extra", "/EXTRA"},
           {"words.txt", "/??", "/eXtRa"},
           {dir_.Path("words.txt"), "/EXTRA"}}) {  // an absolute path
    RunResult r = Run(args);
    EXPECT_EQ(r.err, Banner() + Sjis("終了しました"_sj) + "\r\n")
        << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 0);
  }
  EXPECT_EQ(dir_.ReadFile(kDic), "old");
}

TEST_F(RunControl, CreatesTheEmptyDictionaryWhereTmpSays) {
  // Standard output is a pipe here: an extra line end ends the progress
  // line before the closing line.
  RunResult r = Run({"words.txt", "/??"});
  EXPECT_EQ(r.err, Banner() + "\r\n" + Created(DicPath()));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir_.ReadFile(kDic), EmptyDictionary());

  // The value of TMP is used as it stands: no separator is added, and a
  // relative one is shown from the current directory.
  ::mkdir(dir_.Path("sub").c_str(), 0777);
  opts_.tmp = "sub/../sub/x";
  r = Run({"words.txt"});
  EXPECT_EQ(r.err, Banner() + "\r\n" + Created(dir_.Path("sub/xKOV$$$.DIC")));
  EXPECT_TRUE(dir_.Exists("sub/x" + kDic));
}

TEST_F(RunControl, TheClosingLineNamesTheFileThatWasWritten) {
  // The path's text, "." and ".." taken out by name, is kept whenever it
  // names the file written; after a link, ".." leads from the link's
  // target, and the line shows where the system put the file.
  TempDir other;
  ::mkdir(other.Path("sub").c_str(), 0777);
  ::mkdir(dir_.Path("sub").c_str(), 0777);
  ASSERT_EQ(::symlink(other.Path("sub").c_str(), dir_.Path("lnk").c_str()), 0);
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string tmp;
    bool same_name_beside;  // a file of the text's name, not the one written
    std::string shown;
  } cases[] = {
      {"\"..\" after a link",
       {"-o", "lnk/../x.dic"},
       "",
       false,
       other.Path("x.dic")},
      {"\"..\" after a link, the text naming another file",
       {"-o", "lnk/../y.dic"},
       "",
       true,
       other.Path("y.dic")},
      {"\"..\" after a link in TMP", {}, "lnk/../", false, other.Path(kDic)},
      {"a link followed to its end",
       {"-o", "./lnk/./x.dic"},
       "",
       false,
       dir_.Path("lnk/x.dic")},
      {"\"..\" after a directory",
       {"-o", "sub/../z.dic"},
       "",
       false,
       dir_.Path("z.dic")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"words.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    opts_.tmp = c.tmp;
    if (c.same_name_beside) dir_.WriteFile("y.dic", "other file");
    RunResult r = Run(args);
    EXPECT_EQ(r.err, Banner() + "\r\n" + Created(c.shown));
    EXPECT_EQ(r.exit_code, 0);
    // The file named is the one written; asked about, it is named so too.
    std::ifstream written(c.shown, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
              EmptyDictionary());
    opts_.stdin_bytes = "n";
    EXPECT_EQ(Run(args).err, Banner() + Question(c.shown) + "No\r\n");
    opts_.stdin_bytes.clear();
  }
  EXPECT_EQ(dir_.ReadFile("y.dic"), "other file");
}

TEST_F(RunControl, TmpUnsetUsesTheCurrentDirectory) {
  opts_.tmp.reset();
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.err, Banner() + "\r\n" + Created(DicPath()));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir_.ReadFile(kDic), EmptyDictionary());
}

TEST_F(RunControl, OnATerminalNoExtraLineEndBeforeTheClosingLine) {
  opts_.terminal = true;
  opts_.stdout_on_terminal = true;
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.terminal, ToUtf8(Banner() + Created(DicPath()) +
                               RegistrationSummary(0, 0, 0, 0)));
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(RunControl, SharedScreenShowsReportsAndMessagesInOrder) {
  // Standard output and the console on one pipe: the reports come out
  // before the console's next text, and the progress line, held while the
  // console is no terminal, once, with its last count, before the closing
  // line.
  dir_.WriteFile("words.txt", Sjis("くる\t\"来る\":くる\r\n"_sj));
  opts_.merge_stdout = true;
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string done = Sjis(" を登録しました\r\n"_sj);
  const std::string progress = Sjis("登録中です.. "_sj);
  const std::size_t shown = r.err.find(progress);
  ASSERT_NE(shown, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(progress, shown + 1), std::string::npos) << r.err;
  EXPECT_LT(r.err.rfind(done), shown);
  EXPECT_EQ(r.err.substr(shown),
            progress + Sjis("7 件\r\r\n"_sj) + Created(DicPath()));
}

TEST_F(RunControl, OverwriteQuestionFromPipedKeys) {
  static const struct {
    std::string keys;
    bool yes;
  } cases[] = {
      {"y", true},          {"N", false},
      {"abc\r\nq Y", true},  // other keys are ignored silently
      {"x\xDD", false},      // ﾝ
      {"\xD7", true},        // ﾗ
      {"", false},           // the end of input answers No
      {"zz", false},
  };
  for (const auto& c : cases) {
    dir_.WriteFile(kDic, "old");
    opts_.stdin_bytes = c.keys;
    RunResult r = Run({"words.txt"});
    std::string asked = Banner() + Question(DicPath());
    if (c.yes) {
      EXPECT_EQ(r.err, asked + "Yes\r\n\r\n" + "\r\n" + Created(DicPath()))
          << c.keys;
      EXPECT_EQ(r.exit_code, 0) << c.keys;
      EXPECT_EQ(dir_.ReadFile(kDic), EmptyDictionary()) << c.keys;
    } else {
      EXPECT_EQ(r.err, asked + "No\r\n") << c.keys;
      EXPECT_EQ(r.exit_code, 1) << c.keys;
      EXPECT_EQ(dir_.ReadFile(kDic), "old") << c.keys;
    }
  }
}

TEST_F(RunControl, NoKeyIsReadFromTheWordFileWhenStdinIsClosed) {
  dir_.WriteFile(kDic, "old");
  dir_.WriteFile("words.txt", "yyyy");
  opts_.stdin_kind = Stdin::kClosed;
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.err, Banner() + Question(DicPath()) + "No\r\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(RunControl, OverwriteQuestionOnATerminal) {
  // One key, no Enter, nothing echoed; the terminal as it was afterwards.
  dir_.WriteFile(kDic, "old");
  opts_.terminal = true;
  opts_.steps = {{Sjis("(y/n) "_sj), 50, "q", 0}, {"", 50, "y", 0}};
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.terminal,
            ToUtf8(Banner() + Question(DicPath()) + "Yes\r\n\r\n" + "\r\n" +
                   Created(DicPath()) + RegistrationSummary(0, 0, 0, 0)));
  EXPECT_TRUE(r.terminal_restored);
  EXPECT_EQ(dir_.ReadFile(kDic), EmptyDictionary());

  dir_.WriteFile(kDic, "old");
  opts_.steps = {{Sjis("(y/n) "_sj), 50, "n", 0}};
  r = Run({"words.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.terminal, ToUtf8(Banner() + Question(DicPath()) + "No\r\n"));
  EXPECT_TRUE(r.terminal_restored);
  EXPECT_EQ(dir_.ReadFile(kDic), "old");
}

TEST_F(RunControl, SignalDuringTheQuestionRestoresTheTerminal) {
  for (int sig : {SIGINT, SIGTERM}) {
    dir_.WriteFile(kDic, "old");
    opts_.terminal = true;
    opts_.steps = {{Sjis("(y/n) "_sj), 50, "", sig}};
    RunResult r = Run({"words.txt"});
    EXPECT_EQ(r.signal, sig);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.terminal_restored) << sig;
    EXPECT_EQ(dir_.ReadFile(kDic), "old");
  }
}

TEST_F(RunControl, ReadOnlyDictionaryCannotBeCreated) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // The unprivileged user cannot open it for writing: no question is
  // asked, and the creation fails.
  dir_.WriteFile(kDic, "old", 0444);
  opts_.unprivileged = true;
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.err, WithUsage("### ファイルが作成できません"_sj));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dir_.ReadFile(kDic), "old");
}

TEST_F(RunControl, MissingTmpDirectoryCannotBeCreated) {
  opts_.tmp = dir_.Path("none/");
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.err, WithUsage("### ファイルが作成できません"_sj));
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(RunControl, FullDiskWhileCreatingIsRuntimeError101) {
  opts_.file_size_limit = 3000;
  RunResult r = Run({"words.txt"});
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err.substr(0, Banner().size()), Banner());
  EXPECT_THAT(r.err.substr(Banner().size()),
              MatchesRegex("Runtime Error 0101 at 0004:[0-9A-F]{4}\r\n"));
}

// A standard output that refuses the run's bytes, /dev/full or a
// descriptor closed at start, is a failed write: run-time error 101, and
// a dictionary, old or new, is not replaced.
TEST_F(RunControl, FailedStandardOutputIsRuntimeError101) {
  const std::string words =
      "no tab here\r\n" + Sjis("くる\t\"来る\":くる\r\n"_sj);
  dir_.WriteFile("words.txt", words);
  static const struct {
    const char* label;
    const char* stdout_file;  // null: descriptor 1 closed
  } outputs[] = {{"/dev/full", "/dev/full"}, {"closed", nullptr}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.label);
    RunOptions o = opts_;
    // Descriptor 0 closed too: the word file would take its number, the
    // dictionary descriptor 1's, were they not held.
    if (output.stdout_file == nullptr) {
      o.close_stdout = true;
      o.stdin_kind = Stdin::kClosed;
    } else {
      o.stdout_file = output.stdout_file;
    }
    const RunResult listing = RunMoriven({"words.txt", "/EXTRA"}, o);
    EXPECT_EQ(listing.exit_code, 101);
    EXPECT_EQ(listing.err, Banner() + "Runtime Error 0101 at 0005:0001\r\n");
    dir_.WriteFile(kDic, "old");
    const RunResult registering = RunMoriven({"-q", "-y", "words.txt"}, o);
    EXPECT_EQ(registering.exit_code, 101);
    EXPECT_EQ(registering.err, "Runtime Error 0101 at 0005:0001\r\n");
    EXPECT_EQ(dir_.ReadFile(kDic), "old");
    EXPECT_EQ(dir_.ReadFile("words.txt"), words);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{kDic, "words.txt"}));
  }
  // The detail line names the cause.
  opts_.close_stdout = true;
  EXPECT_THAT(Run({"-v", "-l", "words.txt"}).err,
              ::testing::EndsWith(
                  "Runtime Error 0101 at 0005:0001\r\n" +
                  Sjis("標準出力への書きこみ: 閉じています"_sj) + "\r\n"));
}

// A closed descriptor 0 or 2 is /dev/null: the run goes on, and neither
// the word file nor the dictionary takes its number.
TEST_F(RunControl, ClosedInputOrConsoleIsNullDevice) {
  const std::string entry = Sjis("くる\t\"来る\":くる\r\n"_sj);
  dir_.WriteFile("entry.txt", entry);
  ASSERT_EQ(Run({"entry.txt", "-q", "-o", "entry.dic"}).exit_code, 0);
  dir_.WriteFile("words.txt", "no tab here\r\n" + entry);
  static const struct {
    bool close_stdin;
    bool close_stderr;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stdin closed " << c.close_stdin
                                      << ", stderr closed " << c.close_stderr);
    std::remove(DicPath().c_str());
    RunOptions o = opts_;
    if (c.close_stdin) o.stdin_kind = Stdin::kClosed;
    o.close_stderr = c.close_stderr;
    const RunResult r = RunMoriven({"words.txt"}, o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.out,
                ::testing::StartsWith("no tab here" +
                                      Sjis(" は書式が不正です"_sj) + "\r\n"));
    EXPECT_EQ(dir_.ReadFile(kDic), dir_.ReadFile("entry.dic"));
    EXPECT_EQ(dir_.ReadFile("words.txt"), "no tab here\r\n" + entry);
  }
}

}  // namespace
}  // namespace moriven::e2e
