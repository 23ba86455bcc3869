// The program in pipes, logs and locales: the progress line in a log, a
// reader that goes away, --help and --version as the locale asks, and the
// options of MORIVEN_OPTIONS.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary/checker.h"
#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Entries of distinct three-kana stems, 16 forms each: their reports fill
// the standard output buffer several times over.
std::string ManyEntries(int count) {
  // The index is read as three base-8 digits, one kana for each, so stems stay distinct up to 512
  // entries and repeat after that. Entry 75 is 1, 1, 3 and gives かかた.
  const std::string_view kKana[] = {"あ"_sj, "か"_sj, "さ"_sj, "た"_sj,
                                    "な"_sj, "は"_sj, "ま"_sj, "ら"_sj};
  std::string words;
  for (int i = 0; i < count; ++i) {
    const std::string stem =
        Sjis(kKana[i / 64 % 8]) + Sjis(kKana[i / 8 % 8]) + Sjis(kKana[i % 8]);
    // One word-file line: the reading, a tab, the quoted spelling, the verb kind and CR LF, all in
    // Shift_JIS bytes. The stem stands in both reading and spelling, so no two entries share
    // either.
    words += stem + Sjis("いく\t\""_sj) + stem + Sjis("行く\":いく\r\n"_sj);
  }
  return words;
}

// Counts matches by bytes, overlapping ones included, because the search resumes one byte after
// the last hit: "aa" is found twice in "aaa". Text and part must be in the same encoding.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(part); pos != std::string::npos;
       pos = text.find(part, pos + 1)) {
    ++n;
  }
  return n;
}

// Each test gets a fresh fixture and so its own directory. Tests that vary the options do so on a
// copy of opts_, which keeps one loop pass from leaking into the next.
class PipesAndLogs : public ::testing::Test {
 protected:
  PipesAndLogs() {
    opts_.cwd = dir_.path();
    // The working and temporary directories are the same one, so the word file and the dictionary
    // lie side by side and dir_ reaches both.
    opts_.tmp = dir_.path() + "/";
    opts_.stdin_kind = Stdin::kDevNull;
    // A UTF-8 locale makes the terminal's text UTF-8, while the redirected console and the reports
    // are still expected in Shift_JIS.
    opts_.env = {{"LANG", "C.UTF-8"}};
  }
  TempDir dir_;
  RunOptions opts_;
};

TEST_F(PipesAndLogs, ProgressLineOnceInALogRedrawnOnATerminal) {
  dir_.WriteFile("words.txt", ManyEntries(300));
  const std::string progress = Sjis("登録中です.. "_sj);
  // 300 entries of 16 forms each make 4800. The final CR belongs to the progress line, and the
  // closing line's own CR LF pairs follow it.
  const std::string last = Sjis("登録中です.. 4800 件\r"_sj);
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    RunOptions o = opts_;
    o.terminal = terminal;  // standard output stays a pipe
    const RunResult r = RunMoriven({"-y", "words.txt"}, o);
    EXPECT_EQ(r.exit_code, 0);
    // The console is the pseudo-terminal in one pass and standard error in the other; the expected
    // text is converted to UTF-8 only for the terminal.
    const std::string console = terminal ? r.terminal : r.err;
    const std::string shown = terminal ? ToUtf8(progress) : progress;
    if (terminal) {
      EXPECT_GE(Count(console, shown), 2u);  // the first at once, the last
      EXPECT_THAT(console, HasSubstr(ToUtf8(last + "\r\n\r\n\"")));
    } else {
      // What stays on a screen: the last count, before the closing line.
      EXPECT_EQ(Count(console, shown), 1u);
      EXPECT_THAT(console, HasSubstr(last + "\r\n\r\n\""));
    }
  }
}

TEST_F(PipesAndLogs, ReaderThatGoesAwayEndsTheRunAsAFilter) {
  dir_.WriteFile("words.txt", ManyEntries(300));
  const std::string note_start =
      ToUtf8(Sjis("標準出力が閉じられたので終了しました. 辞書 \""_sj));
  // The note is expected only where a registration has its console on a terminal, with -q too. A
  // listing has no dictionary to speak of, and a redirected console stays silent.
  static const struct {
    const char* label;
    std::vector<std::string> args;
    bool terminal;
    bool note;  // the line about the dictionary
  } cases[] = {
      {"registration, console redirected", {"-y", "words.txt"}, false, false},
      {"registration, console on a terminal", {"-y", "words.txt"}, true, true},
      {"listing, console redirected", {"-l", "words.txt"}, false, false},
      {"listing, console on a terminal", {"-l", "words.txt"}, true, false},
      {"registration, quiet, terminal", {"-qy", "words.txt"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A dictionary left by an earlier case would spoil the directory listing at the end of this
    // one. The result is ignored because the file is normally absent.
    std::remove(dir_.Path(kDic).c_str());
    RunOptions o = opts_;
    o.terminal = c.terminal;
    o.stdout_unread = true;  // as after "| head" has ended
    const RunResult r = RunMoriven(c.args, o);
    // The run must die of the signal itself rather than exit with a code, which is what lets a
    // shell report 141.
    EXPECT_EQ(r.signal, SIGPIPE);
    const std::string console = c.terminal ? r.terminal : ToUtf8(r.err);
    EXPECT_THAT(console, Not(HasSubstr("Runtime Error")));
    EXPECT_THAT(console, Not(HasSubstr(ToUtf8(Sjis("を作成しました"_sj)))));
    EXPECT_TRUE(r.terminal_restored);
    if (c.note) {
      // The last line: the dictionary's path, which holds what it held.
      EXPECT_THAT(
          console,
          EndsWith(note_start + dir_.Path(kDic) +
                   ToUtf8(Sjis("\" はこの実行の前のままです.\r\n"_sj))));
    } else {
      EXPECT_THAT(console, Not(HasSubstr(note_start)));
    }
    // Nothing committed, nothing left beside the path.
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir_.Path(""))) {
      names.push_back(entry.path().filename().string());
    }
    // A dictionary, or a half-written file beside its path, would appear here as a second name.
    EXPECT_EQ(names, std::vector<std::string>{"words.txt"});
  }
}

TEST_F(PipesAndLogs, HeadInAShellEndsQuietlyWith141) {
  // The real thing: the reader ends after two lines, in the middle of the
  // run; the old dictionary stays as it was.
  dir_.WriteFile("words.txt", ManyEntries(300));
  // Only compared byte for byte, so it need not be a valid dictionary.
  const std::string old_bytes = "the dictionary before the run";
  for (const char* mode : {"-l", "-y"}) {
    SCOPED_TRACE(mode);
    dir_.WriteFile(kDic, old_bytes);
    RunOptions o = opts_;
    // PIPESTATUS is bash's own: its element 0 is the program's status, where $? would give that of
    // head. A death by SIGPIPE, signal 13, shows as 128 + 13 = 141.
    const RunResult r = RunProgram(
        "/bin/bash",
        {"-c",
         std::string("'") + MORIVEN_BINARY + "' " + mode +
             " words.txt | head -2 >/dev/null; echo \"${PIPESTATUS[0]}\""},
        o);
    EXPECT_EQ(r.out, "141\n");
    EXPECT_THAT(r.err, Not(HasSubstr("Runtime Error")));
    EXPECT_EQ(dir_.ReadFile(kDic), old_bytes);
  }
}

TEST_F(PipesAndLogs, FullStandardOutputIsStillRunTimeError101) {
  dir_.WriteFile("words.txt", ManyEntries(20));
  for (const char* mode : {"-l", "-y"}) {
    SCOPED_TRACE(mode);
    RunOptions o = opts_;
    // Writes to this device fail with "no space left", an error without SIGPIPE, so the run ends
    // with an exit code and a message.
    o.stdout_file = "/dev/full";
    const RunResult r = RunMoriven({mode, "words.txt"}, o);
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_THAT(r.err, EndsWith("Runtime Error 0101 at 0005:0001\r\n"));
  }
}

TEST_F(PipesAndLogs, HelpAndVersionFollowTheLocaleInAPipe) {
  const std::string usage_sjis = Sjis("usage : MORIVEN ファイル名"_sj);
  static const struct {
    const char* lc_all;
    std::vector<std::string> extra;  // further arguments
    bool utf8;
  } cases[] = {
      {"C.UTF-8", {}, true},
      {"C", {}, false},
      {"POSIX", {}, false},
      {"", {}, false},  // LC_ALL unset, no LANG
      {"C.UTF-8", {"--encoding=shift_jis"}, false},
      {"C", {"--encoding=utf-8"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all) +
                 (c.extra.empty() ? "" : " " + c.extra[0]));
    RunOptions o;
    if (*c.lc_all != '\0') o.env = {{"LC_ALL", c.lc_all}};
    std::vector<std::string> help = {"--help"};
    help.insert(help.end(), c.extra.begin(), c.extra.end());
    const RunResult h = RunMoriven(help, o);
    EXPECT_EQ(h.exit_code, 0);
    std::vector<std::string> version = {"--version"};
    version.insert(version.end(), c.extra.begin(), c.extra.end());
    const RunResult v = RunMoriven(version, o);
    if (c.utf8) {
      EXPECT_THAT(h.out, StartsWith(ToUtf8(usage_sjis) + "\n"));
      EXPECT_THAT(h.out, Not(HasSubstr("\r")));
      EXPECT_EQ(v.out, VersionText("moriven", "\n"));
    } else {
      EXPECT_THAT(h.out, StartsWith(usage_sjis + "\r\n"));
      EXPECT_EQ(v.out, VersionText("moriven", "\r\n"));
    }
  }
}

TEST_F(PipesAndLogs, OptionsFromTheEnvironment) {
  dir_.WriteFile("words.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj));
  const std::string banner = Sjis("ＭＯＲＩＶＥｎ ver. 1.00"_sj);
  const std::string bad = Sjis("### パラメータが違います"_sj);
  static const struct {
    const char* value;
    std::vector<std::string> args;
    int exit_code;
    bool banner;
    bool utf8_reports;
    const char* refused;  // named in the detail line; null: none
  } cases[] = {
      {"-q", {"-y", "words.txt"}, 0, false, false, nullptr},
      {" --encoding=utf-8\t-q ", {"-y", "words.txt"}, 0, false, true, nullptr},
      {"--encoding utf-8", {"-y", "words.txt"}, 0, true, true, nullptr},
      // The command line's own wins.
      {"--encoding=utf-8",
       {"-y", "--encoding=shift_jis", "words.txt"},
       0,
       true,
       false,
       nullptr},
      {"-n", {"-y", "words.txt"}, 0, true, false, nullptr},
      {"", {"-y", "words.txt"}, 0, true, false, nullptr},
      // What changes what a run writes is the command line's alone.
      {"-y", {"words.txt"}, 1, true, false, "-y"},
      {"--add", {"words.txt"}, 1, true, false, "--add"},
      {"-o x.dic", {"words.txt"}, 1, true, false, "-o"},
      {"-l", {"words.txt"}, 1, true, false, "-l"},
      {"-qy", {"words.txt"}, 1, true, false, "-qy"},
      {"words.txt", {"-y", "words.txt"}, 1, true, false, "words.txt"},
      {"/EXTRA", {"-y", "words.txt"}, 1, true, false, "/EXTRA"},
      {"--bogus", {"-y", "words.txt"}, 1, true, false, "--bogus"},
      {"--encoding", {"-y", "words.txt"}, 1, true, false, "--encoding"},
      // Only what the variable may hold is taken: a removal is refused.
      {"-r", {"words.txt"}, 1, true, false, "-r"},
      {"-rq", {"words.txt"}, 1, true, false, "-rq"},
      {"--remove", {"words.txt"}, 1, true, false, "--remove"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    dir_.WriteFile(kDic, "old");
    RunOptions o = opts_;
    o.env.push_back({"MORIVEN_OPTIONS", c.value});
    std::vector<std::string> args = c.args;
    if (c.refused != nullptr) args.insert(args.begin(), "-v");
    const RunResult r = RunMoriven(args, o);
    EXPECT_EQ(r.exit_code, c.exit_code);
    const std::string console = c.utf8_reports ? r.err : ToUtf8(r.err);
    EXPECT_EQ(console.find(ToUtf8(banner)) != std::string::npos, c.banner)
        << console;
    if (c.refused != nullptr) {
      EXPECT_THAT(r.err, HasSubstr(bad + "\r\n" +
                                   Sjis("環境変数 MORIVEN_OPTIONS の \""_sj) +
                                   c.refused + "\": "));
      EXPECT_EQ(dir_.ReadFile(kDic), "old");
      continue;
    }
    const std::string registered =
        c.utf8_reports ? "を登録しました\n" : Sjis("を登録しました\r\n"_sj);
    EXPECT_THAT(r.out, HasSubstr(registered));
  }
}

// A removal asked for by the environment would empty a kept dictionary
// with no question; it is refused and the file stays, byte for byte.
// The line's own mode sets the environment's -n aside.
TEST_F(PipesAndLogs, EnvironmentNeitherRemovesNorBlocksTheLinesMode) {
  dir_.WriteFile("words.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj));
  ASSERT_EQ(RunMoriven({"-q", "-y", "words.txt"}, opts_).exit_code, 0);
  const std::optional<std::string> kept = dir_.ReadFile(kDic);
  ASSERT_TRUE(kept);
  for (const char* value : {"-r", "-rq", "-qr", "--remove"}) {
    RunOptions o = opts_;
    o.env.push_back({"MORIVEN_OPTIONS", value});
    const RunResult r = RunMoriven({"words.txt"}, o);
    EXPECT_EQ(r.exit_code, 1) << value;
    EXPECT_THAT(r.out, Not(HasSubstr(Sjis("を削除しました"_sj)))) << value;
    EXPECT_TRUE(dir_.ReadFile(kDic) == kept) << value;  // no bytes shown
  }
  static const struct {
    std::vector<std::string> args;
    std::string_view report;  // what standard output holds
  } modes[] = {
      {{"-r", "words.txt"}, "を削除しました"_sj},
      {{"-a", "words.txt"}, "を登録しました"_sj},
      {{"--remove", "words.txt"}, "を削除しました"_sj},
      {{"-y", "words.txt"}, "を登録しました"_sj},
      {{"-l", "words.txt"}, ":拡.か行特別,80,未然"_sj},
      {{"words.txt", "/EXTRA"}, ":拡.か行特別,80,未然"_sj},
  };
  for (const auto& c : modes) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunOptions o = opts_;
    o.env.push_back({"MORIVEN_OPTIONS", "-n"});
    const RunResult r = RunMoriven(c.args, o);
    EXPECT_EQ(r.exit_code, 0) << ToUtf8(r.err);
    EXPECT_THAT(r.out, HasSubstr(Sjis(c.report)));
  }
  RunOptions o = opts_;
  o.env.push_back({"MORIVEN_OPTIONS", "-n"});
  EXPECT_EQ(RunMoriven({"words.txt"}, o).exit_code, 1);
}

}  // namespace
}  // namespace moriven::e2e
