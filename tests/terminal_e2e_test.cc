// The program in a UTF-8 terminal: what the screen shows is the Shift_JIS
// text converted, what goes to a pipe is the Shift_JIS text itself; and
// --help, --version and the manual page.
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

bool IsValidUtf8(const std::string& s) {
  try {
    Iconv(s, "UTF-32", "UTF-8");
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// A terminal shows only the latest of progress lines that come in quick
// succession: keeps the last of every run of them.
std::string LatestProgress(const std::string& text) {
  const std::string prefix = ToUtf8(Sjis("登録中です.. "_sj));
  std::string kept;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, prefix.size(), prefix) == 0) {
      const std::size_t end = text.find('\r', pos);
      if (end != std::string::npos &&
          text.compare(end + 1, prefix.size(), prefix) == 0) {
        pos = end + 1;
        continue;
      }
    }
    kept += text[pos++];
  }
  return kept;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("words.txt", Sjis("くる\t\"来る\":くる\r\n"_sj));
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
    opts_.env = {{"LANG", "C.UTF-8"}};
  }
  TempDir dir_;
  RunOptions opts_;
};

TEST_F(Terminal, ScreenShowsTheConsoleTextInUtf8AndPipesGetShiftJis) {
  // The same run twice: descriptor 2 on a pipe with the answer piped in as
  // its Shift_JIS byte, then on the terminal with the answer typed in
  // UTF-8. Standard output is a pipe both times, so the progress line
  // shows.
  static const struct {
    std::string piped;  // the answer key as a pipe gives it
    std::string typed;  // ... and as a UTF-8 terminal gives it
    bool yes;
  } cases[] = {
      {"\xD7", "ﾗ", true},
      {"\xD0", "ﾐ", true},
      // Ч begins with 0xD0 (ﾐ), which must not count as a key.
      {"\xD2", "Чﾒ", false},
      {"\xDD", "ﾝ", false},
  };
  for (const auto& c : cases) {
    dir_.WriteFile(kDic, "old");
    RunOptions piped = opts_;
    piped.stdin_bytes = c.piped;
    RunResult p = RunMoriven({"words.txt"}, piped);
    ASSERT_EQ(p.exit_code, c.yes ? 0 : 1) << c.typed;
    EXPECT_EQ(p.err.substr(0, Banner().size()), Banner());  // Shift_JIS bytes
    if (c.yes) {
      EXPECT_NE(p.err.find(Sjis("登録中です.. "_sj)), std::string::npos);
    }
    const std::string sjis_out = p.out;
    const std::string dictionary = dir_.ReadFile(kDic).value_or("");

    dir_.WriteFile(kDic, "old");
    RunOptions term = opts_;
    term.terminal = true;
    term.steps = {{ToUtf8(Sjis("(y/n) "_sj)), 50, c.typed, 0}};
    RunResult t = RunMoriven({"words.txt"}, term);
    EXPECT_EQ(t.exit_code, c.yes ? 0 : 1) << c.typed;
    EXPECT_TRUE(IsValidUtf8(t.terminal)) << c.typed;
    // On the terminal the run also ends with its summary.
    const std::string summary = c.yes ? RegistrationSummary(7, 0, 0, 0) : "";
    EXPECT_EQ(LatestProgress(t.terminal),
              LatestProgress(ToUtf8(p.err + summary)))
        << c.typed;
    EXPECT_EQ(t.out, sjis_out) << c.typed;  // standard output: still a pipe
    EXPECT_EQ(dir_.ReadFile(kDic).value_or(""), dictionary) << c.typed;
    EXPECT_TRUE(t.terminal_restored);
  }
}

TEST_F(Terminal, ListingAndClosingLineOnTheTerminal) {
  RunResult p = RunMoriven({"words.txt", "/EXTRA"}, opts_);
  ASSERT_EQ(p.exit_code, 0);
  opts_.terminal = true;
  opts_.stdout_on_terminal = true;
  RunResult t = RunMoriven({"words.txt", "/EXTRA"}, opts_);
  EXPECT_EQ(t.exit_code, 0);
  // Standard output comes first: it is flushed before the closing line.
  EXPECT_EQ(t.terminal, ToUtf8(Banner() + p.out + Sjis("終了しました\r\n"_sj) +
                               ListingSummary(11, 0)));
}

TEST_F(Terminal, PathsAreShownAsTheSystemGivesThem) {
  // A directory named in the user's own UTF-8: the question and the closing
  // line show it unchanged, while the program's text around it is converted.
  std::filesystem::create_directory(dir_.Path("田中"));
  dir_.WriteFile("田中/KOV$$$.DIC", "old");
  const std::string sub = dir_.Path("田中");
  const std::string path = sub + "/KOV$$$.DIC";
  opts_.tmp = sub + "/";
  opts_.terminal = true;
  opts_.steps = {{"(y/n) ", 50, "y", 0}};
  RunResult t = RunMoriven({"words.txt"}, opts_);
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_NE(t.terminal.find("\"" + path + "\" はすでに存在します."),
            std::string::npos)
      << t.terminal;
  EXPECT_NE(t.terminal.find("\"" + path + "\" を作成しました\r\n"),
            std::string::npos)
      << t.terminal;
}

TEST_F(Terminal, NamesAndArgumentsNeverBreakOrRewriteALine) {
  // A CR would send the cursor back to overwrite the start of the line, an
  // LF would begin a line of the name's own; like ESC they are shown as
  // escapes, in the program's lines and in kovdump's, while the same bytes
  // on a pipe stay as they are.
  dir_.WriteFile("w\nx.txt", "bad line\r\n");
  const std::string no_file = dir_.Path("no\x1B[2J\r.dic");
  const std::string no_file_shown = dir_.Path("no\\x1B[2J\\x0D.dic");
  const struct {
    const char* label;
    const char* binary;
    std::vector<std::string> args;
    std::string shown;  // in UTF-8, as the terminal gets it
    std::string piped;  // as descriptor 2 gets it on a pipe
  } cases[] = {
      {"the closing line",
       MORIVEN_BINARY,
       {"words.txt", "-o", "c\rFAKE.dic"},
       "\"" + dir_.Path("c\\x0DFAKE.dic") + "\" " + "を作成しました\r\n",
       "\"" + dir_.Path("c\rFAKE.dic") + "\" " + Sjis("を作成しました\r\n"_sj)},
      {"a -v line",
       MORIVEN_BINARY,
       {"w\nx.txt", "-v", "-l"},
       "w\\x0Ax.txt:1: ",
       "w\nx.txt:1: "},
      {"an unknown option",
       MORIVEN_BINARY,
       {"words.txt", "/x\rFAKE"},
       "引数 \"/x\\x0DFAKE\": そのようなオプションはありません\r\n",
       Sjis("### パラメータが違います\r\n\r\n"_sj)},
      {"kovdump's cannot read",
       KOVDUMP_BINARY,
       {no_file},
       "kovdump: cannot read " + no_file_shown +
           ": No such file or directory\r\n",
       // In a pipe kovdump follows the UTF-8 locale: LF line ends.
       "kovdump: cannot read " + no_file + ": No such file or directory\n"},
      {"kovdump's unknown option",
       KOVDUMP_BINARY,
       {"-\x1B]0;x\x07"},
       "kovdump: unknown option -\\x1B]0;x\\x07\r\n",
       "kovdump: unknown option -\x1B]0;x\x07\n"},
      {"kovdump's unknown encoding",
       KOVDUMP_BINARY,
       {"--encoding=\x1B\n", "x.dic"},
       "kovdump: unknown encoding \\x1B\\x0A\r\n",
       "kovdump: unknown encoding \x1B\n\n"},
      {"kovdump's input-encoding refusal",
       KOVDUMP_BINARY,
       {"--input-encoding=utf-8\r", "x.dic"},
       "kovdump: a dictionary's texts are Shift_JIS, not utf-8\\x0D\r\n",
       "kovdump: a dictionary's texts are Shift_JIS, not utf-8\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(dir_.Path("c\rFAKE.dic"));
    RunResult piped = RunProgram(c.binary, c.args, opts_);
    EXPECT_NE(piped.err.find(c.piped), std::string::npos) << piped.err;
    std::filesystem::remove(dir_.Path("c\rFAKE.dic"));
    RunOptions term = opts_;
    term.terminal = true;
    RunResult t = RunProgram(c.binary, c.args, term);
    EXPECT_EQ(t.exit_code, piped.exit_code);
    EXPECT_NE(t.terminal.find(c.shown), std::string::npos) << t.terminal;
    for (std::string_view raw : {"\rF", "\nx", "\x1B", "\x07", "8\r"}) {
      EXPECT_EQ(t.terminal.find(raw), std::string::npos) << t.terminal;
    }
  }
}

TEST_F(Terminal, CAndUnsetLocalesCountAsUtf8) {
  for (const char* lang : {"C", "POSIX", "xx_YY.UTF-8", ""}) {
    opts_.env = {};
    if (*lang != '\0') opts_.env = {{"LC_ALL", lang}};
    opts_.terminal = true;
    RunResult t = RunMoriven({}, opts_);
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_EQ(t.terminal,
              ToUtf8(Banner() + Sjis("### ファイルを指定してください\r\n\r\n"
                                     "usage : MORIVEN ファイル名\r\n"
                                     "使いかたとオプションは moriven --help "
                                     "で出ます.\r\n"_sj)))
        << lang;
  }
}

TEST(HelpAndVersion, AnywhereOnTheLine) {
  RunResult v = RunMoriven({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  EXPECT_EQ(v.out, VersionText("moriven", "\r\n"));
  EXPECT_EQ(v.err, "");
  // kovdump says the same but for its name; the banner keeps its bytes.
  EXPECT_EQ(RunProgram(KOVDUMP_BINARY, {"--version"}).out,
            VersionText("kovdump", "\r\n"));

  RunResult h = RunMoriven({"--help"});
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_EQ(h.err, "");
  EXPECT_EQ(h.out.find(Sjis("usage : MORIVEN ファイル名\r\n"_sj)), 0u);
  for (std::string_view part : {"/EXTRA", "TMP", "KOV$$$.DIC", "Exit codes",
                                "UTF-8", "-o, --output=PATH", "--no-clobber"}) {
    EXPECT_NE(h.out.find(part), std::string::npos) << part;
  }
  // An option's names end their line or stand two blanks before its text,
  // which starts in column 22.
  std::istringstream help_lines(h.out);
  for (std::string line; std::getline(help_lines, line, '\n');) {
    const bool text_in_column = line.size() > 22 && line[21] == ' ';
    const bool option_row =
        line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0;
    if (!option_row || !text_in_column) continue;
    EXPECT_EQ(line[20], ' ') << line;
  }

  // On a terminal the help is readable there.
  RunOptions term;
  term.env = {{"LANG", "C.UTF-8"}};
  term.terminal = true;
  term.stdout_on_terminal = true;
  RunResult t = RunMoriven({"--help"}, term);
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(t.terminal, ToUtf8(h.out));

  // Anywhere on the line, "-h" too; after "--", or spelt otherwise, they
  // are ordinary arguments.
  TempDir dir;
  dir.WriteFile("words.txt", "");
  RunOptions o;
  o.cwd = dir.path();
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"words.txt", "--help"},
                                             {"missing.txt", "/EXTRA", "-h"},
                                             {"-o", "x", "-h"}}) {
    RunResult r = RunMoriven(args, o);
    EXPECT_EQ(r.exit_code, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, h.out) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(RunMoriven({"words.txt", "/x", "--version"}, o).out, v.out);
  RunResult late = RunMoriven({"words.txt", "--", "--help"}, o);
  EXPECT_EQ(late.exit_code, 1);
  EXPECT_NE(late.err.find(Sjis("### パラメータが違います"_sj)),
            std::string::npos);
  RunResult variant = RunMoriven({"--HELP"}, o);
  EXPECT_EQ(variant.exit_code, 1);
  EXPECT_NE(variant.err.find(Sjis("### 単語ファイルがありません"_sj)),
            std::string::npos);
}

TEST(ManualPage, RendersWithoutWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "man is not installed";
  }
  const std::string page = std::string(MORIVEN_SOURCE_DIR) + "/docs/moriven.1";
  RunResult r = RunProgram("/bin/sh", {"-c", "MANWIDTH=80 man --warnings -l '" +
                                                 page + "' 2>&1 >/dev/null"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace moriven::e2e
