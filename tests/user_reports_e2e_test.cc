// What the program tells the person who runs it, beside the reports
// on standard output: --verbose reasons, the summary, --strict, --quiet, the
// output and input encodings, the encoding hint and the TMP note. Standard
// output's reports stay the same bytes throughout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

std::string Fixture(const std::string& name) {
  const std::string bytes = ListingFixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// mixed.txt up to its Ctrl-Z: comments, empty lines, accepted and refused
// lines of every kind, Shift_JIS with CR LF.
std::string Mixed() {
  const std::string sjis = Fixture("mixed.txt");
  return sjis.substr(0, sjis.find('\x1A'));
}

// The lines of text that begin with prefix, each without its line end.
std::vector<std::string> LinesStartingWith(const std::string& text,
                                           const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

class UserReports : public ::testing::Test {
 protected:
  void SetUp() override {
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
  }
  // A run on words (written to words.txt) with a fresh dictionary.
  RunResult Run(const std::string& words, std::vector<std::string> args) {
    std::remove(dir_.Path(kDic).c_str());
    dir_.WriteFile("words.txt", words);
    args.insert(args.begin(), "words.txt");
    return RunMoriven(args, opts_);
  }
  std::string Dictionary() const { return dir_.ReadFile(kDic).value_or(""); }

  TempDir dir_;
  RunOptions opts_;
};

TEST_F(UserReports, VerboseNamesEachRefusedLineAndItsCause) {
  // Line by line in UTF-8 (the reasons are compared in UTF-8 too); the
  // file is UTF-8, so a character Shift_JIS lacks can stand in it.
  static const struct {
    std::string line;
    std::string reason;
  } cases[] = {
      {"もっていく \"持って行く\":いく",
       "TAB のところに空白があります (読みと単語の間は TAB です)"},
      {" \"持って行く\":いく",
       "TAB のところに空白があります (読みと単語の間は TAB です)"},
      {"もっていく　\"持って行く\":いく",
       "TAB のところに全角の空白があります (読みと単語の間は TAB です)"},
      {"もっていく\"持って行く\":いく", "読みのあとに TAB がありません"},
      {"/もっていく\t\"持って行く\":いく", "読みが \"/\" で始まっています"},
      {"もっていく/\t\"持って行く\":いく", "読みが \"/\" で終わっています"},
      {"も/って/いく\t\"持って\"/\"行く\":連語.いく",
       "読みに \"/\" が二つ以上あります"},
      {Repeat("あ", 29) + "いく\t\"行く\":いく",
       "読みが 31 文字です (30 文字まで)"},
      {Repeat("あ", 29) + "/いく\t\"持って\"/\"行く\":連語.いく",
       "読みが 31 文字です (30 文字まで)"},
      {"モッテイク\t\"持って行く\":いく",
       "読みの「モ」は読みに使えない文字です (ひらがなで書きます)"},
      // At the length limit, the character is the cause: one of two
      // bytes, and one of one byte.
      {Repeat("あ", 27) + "モいく\t\"行く\":いく",
       "読みの「モ」は読みに使えない文字です (ひらがなで書きます)"},
      {Repeat("あ", 27) + "ｱいく\t\"行く\":いく",
       "読みの「ｱ」は読みに使えない文字です (ひらがなで書きます)"},
      {Repeat("あ", 26) + "モ/いく\t\"持って\"/\"行く\":連語.いく",
       "読みの「モ」は読みに使えない文字です (ひらがなで書きます)"},
      {"もっていく\t持って行く:いく", "単語が \" で始まっていません"},
      {"もっていく\t\"持って行く:いく", "単語を閉じる \" がありません"},
      {"もっていく\t\"\":いく", "単語が空です"},
      {"もっていく\t\"" + Repeat("持", 29) + "行く\":いく",
       "単語が 31 文字です (30 文字まで)"},
      {"もっていく\t\"持って\"/\"行く\":いく",
       "読みに \"/\" がないのに単語が二つあります"},
      {"もって/いく\t\"持って行く\":連語.いく",
       "読みが \"/\" で分かれているのに単語が一つです"},
      {"もって/いく\t\"持って\"/\"行く\"/\"ｘ\":連語.いく",
       "単語が三つ以上あります"},
      {"もっていく\t\"持って\"行く\":いく",
       "単語のあとに余分な \" があります (単語の中の \" は \"\" と書きます)"},
      {"もっていく\t\"持って行く\"いく", "単語のあとに \":\" がありません"},
      {"もって/いく\t\"持って\"/\"行く\":いく",
       "読みが分かれた行の品詞は「連語.」で始まります (連語.いく、連語.ゆく、連語.くる、連語.する)"},
      {"やってくる\t\"やってくる\":連用形+.くる",
       "品詞名「連用形+」はありません (使えるのは 体言終助詞、連用終助詞、終止終助詞、連体終助詞、"
       "高結合接尾、さ変名詞＋、未然形＋、連用形＋、終止形＋、連体形＋、仮定形＋、命令形＋、拡張の＋、"
       "拡張に＋、拡張と＋、拡張て＋)"},
      {"もっていく\t\"持って行く\":来る",
       "品詞「来る」はありません (使えるのは いく、ゆく、くる、する と、その前に 品詞名. か 連語. をつけたもの)"},
      {"もっていく\t\"持って行く\":くる",
       "読みの終わりが品詞の「くる」と合いません"},
      {"もっていく\t\"持ってゆく\":いく",
       "単語の終わりが品詞の「いく」と合いません (いく・ゆく は 行く かかな、くる は 来る かかな、"
       "する はかなで書きます)"},
      {"\xF0\xA0\xAE\xB7る\t\"\xF0\xA0\xAE\xB7る\":くる",
       "Shift_JIS にない文字 U+20BB7 があります"},
  };
  // An accepted line and a comment between them count as lines too.
  std::string words = "もっていく\t\"持って行く\":いく\r\n;\r\n";
  std::vector<std::string> expected;
  int line_number = 3;
  for (const auto& c : cases) {
    words += c.line + "\r\n";
    expected.push_back("words.txt:" + std::to_string(line_number++) + ": " +
                       c.reason);
  }
  // After them, the encoding the file was read in.
  expected.push_back(
      "words.txt: UTF-8 のファイルとして読みました。ほかの文字コードのファイル"
      "なら --input-encoding=shift_jis、utf-8、euc-jp、utf-16 のどれかを指定"
      "してください");
  const RunResult quiet = Run(words, {"/EXTRA"});
  const RunResult verbose = Run(words, {"/EXTRA", "-v"});
  ASSERT_EQ(verbose.exit_code, 0);
  EXPECT_EQ(verbose.out, quiet.out);  // the reports do not change
  // The word file is UTF-8: so is the redirected console.
  const std::vector<std::string> named =
      LinesStartingWith(verbose.err, "words.txt:");
  ASSERT_EQ(named.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(named[i], expected[i]) << i;
  }
  // Registering, the first named line starts below the progress line.
  const RunResult registering = Run(words, {"-v"});
  EXPECT_NE(registering.err.find("登録中です.. 16 件\r\nwords.txt:3: "),
            std::string::npos)
      << registering.err;
  // Without -v and with the console redirected: no line names, no summary.
  EXPECT_TRUE(LinesStartingWith(quiet.err, "words.txt:").empty());
  EXPECT_EQ(quiet.err, "\nＭＯＲＩＶＥｎ ver. 1.00\n\n終了しました\n");
}

TEST_F(UserReports, SummaryOnATerminalOrWithVerbose) {
  // mixed.txt: 49 forms registered (61 listed), 5 lines refused.
  const std::string words = Mixed();
  static const struct {
    const char* name;
    std::vector<std::string> args;
    bool listing;
    bool terminal;
    bool summary;
  } cases[] = {
      {"registration, console a pipe", {}, false, false, false},
      {"registration, console a pipe, -v", {"-v"}, false, false, true},
      {"registration on a terminal", {}, false, true, true},
      {"listing on a terminal", {"-l"}, true, true, true},
      {"listing, console a pipe, --verbose",
       {"--verbose", "/EXTRA"},
       true,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opts_.terminal = c.terminal;
    const RunResult r = Run(words, c.args);
    ASSERT_EQ(r.exit_code, 0);
    const std::string console = c.terminal ? r.terminal : r.err;
    std::string summary =
        c.listing ? ListingSummary(61, 5) : RegistrationSummary(49, 0, 0, 5);
    if (c.terminal) summary = ToUtf8(summary);
    ASSERT_GE(console.size(), summary.size());
    EXPECT_EQ(console.substr(console.size() - summary.size()) == summary,
              c.summary)
        << console;
  }
}

TEST_F(UserReports, ARunThatTookNoLineSaysSo) {
  const std::string nothing =
      Sjis(
          "単語ファイルのどの行も読めませんでした (不正な行 2 行。理由は -v で表示されます)"_sj) +
      "\r\n";
  const std::string bad =
      Sjis("もっていく 持って行く いく\r\nくる\t来る:くる\r\n"_sj);
  static const struct {
    const char* name;
    std::string words;
    std::vector<std::string> args;
    bool said;
  } cases[] = {
      {"every line refused, listing", bad, {"-v", "-l"}, true},
      {"one line taken",
       bad + Sjis("くる\t\"来る\":くる\r\n"_sj),
       {"-v"},
       false},
      {"no line at all", Sjis(";comment\r\n"_sj), {"-v"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Run(c.words, c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err.ends_with(nothing), c.said) << r.err;
  }
}

TEST_F(UserReports, StrictEndsWithTenWhenAnythingWasRefused) {
  const std::string good = Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);
  const std::string bad = good + Sjis("もっていく\t\"持って行く\":来る\r\n"_sj);
  // A reading of 30 characters: some forms have 32 codes, too many for a
  // group.
  const std::string unregistrable =
      Sjis("もっていく\t\"持って行く\":いく\r\n"_sj)
          .replace(0, 0, Repeat(Sjis("あ"_sj), 25));
  static const struct {
    const char* name;
    const std::string* words;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"clean", &good, {"--strict"}, 0},
      {"refused line", &bad, {"--strict"}, 10},
      {"refused line, listing", &bad, {"--strict", "/EXTRA"}, 10},
      {"refused line without --strict", &bad, {}, 0},
      {"form not registered", &unregistrable, {"--strict"}, 10},
  };
  for (const auto& c : cases) {
    const RunResult plain = Run(*c.words, {});
    const RunResult r = Run(*c.words, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    if (c.args.size() == 1) {
      EXPECT_EQ(r.out, plain.out) << c.name;  // the run goes on
    }
  }
}

TEST_F(UserReports, QuietKeepsOnlyTheClosingLine) {
  const std::string words = Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);
  const std::string created =
      "\"" + dir_.Path(kDic) + "\" " + Sjis("を作成しました\r\n"_sj);
  static const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // No banner, no progress line and no line end to end one.
      {{"-q"}, "\r\n" + created},
      {{"--quiet", "-l"}, Sjis("終了しました\r\n"_sj)},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(words, c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(UserReports, Utf8OutputIsTheShiftJisOutputConvertedWithLf) {
  // A Shift_JIS word file and its UTF-8 twin give, with --encoding, the
  // Shift_JIS reports converted (utf-8, LF) or as they are (shift_jis).
  const std::string sjis = Mixed();
  const std::string utf8 = ToUtf8(sjis);
  auto lf = [](std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
        out += text[i];
      }
    }
    return out;
  };
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"/EXTRA"}}) {
    const RunResult plain = Run(sjis, mode);
    std::vector<std::string> args = mode;
    args.push_back("--encoding=utf-8");
    for (const std::string* words : {&sjis, &utf8}) {
      const RunResult r = Run(*words, args);
      EXPECT_EQ(r.out, lf(ToUtf8(plain.out)));
      EXPECT_EQ(r.err, lf(ToUtf8(plain.err)));  // the console is no terminal
    }
    args.back() = "--encoding=shift_jis";
    EXPECT_EQ(Run(utf8, args).out, plain.out);
  }
  // grep 'を登録しました$' finds the registered forms.
  const RunResult r = Run(sjis, {"--encoding", "utf-8"});
  EXPECT_EQ(LinesStartingWith(r.out, "もっていか\t").at(0),
            "もっていか\t\"持って行か\":拡.(未然) を登録しました");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_EQ(Run(sjis, {"--encoding=latin1"}).exit_code, 1);
}

TEST_F(UserReports,
       Utf16AndEucJpWordFilesGiveTheDictionaryOfTheirShiftJisTwin) {
  const std::string sjis = Mixed();
  const RunResult twin = Run(sjis, {});
  const std::string dictionary = Dictionary();
  static const struct {
    const char* name;
    const char* charset;
    std::string bom;
    std::vector<std::string> args;
  } cases[] = {
      {"UTF-16LE with its mark, found", "UTF-16LE", "\xFF\xFE", {}},
      {"UTF-16BE with its mark, found", "UTF-16BE", "\xFE\xFF", {}},
      {"UTF-16LE without a mark, named",
       "UTF-16LE",
       "",
       {"--input-encoding=utf-16"}},
      {"UTF-16BE with its mark, named",
       "UTF-16BE",
       "\xFE\xFF",
       {"--input-encoding=UTF-16"}},
      {"EUC-JP, named", "EUC-JP", "", {"--input-encoding=euc-jp"}},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.bom + Iconv(sjis, c.charset, "CP932"), c.args);
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(Dictionary(), dictionary) << c.name;
    EXPECT_EQ(r.out, twin.out) << c.name;  // written as for Shift_JIS
  }
  // Named Shift_JIS, a UTF-8 file is taken byte for byte.
  EXPECT_NE(Run(ToUtf8(sjis), {"--input-encoding=shift_jis"}).out,
            Run(ToUtf8(sjis), {}).out);
  EXPECT_EQ(Run(sjis, {"--input-encoding=koi8"}).exit_code, 1);
}

TEST_F(UserReports, TheEncodingIsTheOneUnderWhichMostLinesParse) {
  const std::string sjis = Mixed();
  const RunResult twin = Run(sjis, {"-v"});
  const std::string dictionary = Dictionary();
  // Four entries in UTF-8 (48 characters) and a Latin-1 é in a comment:
  // too few valid characters for the share of valid sequences to say
  // UTF-8, but only UTF-8 reads the lines.
  const std::string few = "もっていく\t\"持って行く\":いく\n";
  const std::string small = Repeat(few, 2) + "; caf\xE9\n" + Repeat(few, 2);
  const std::string small_twin = Run(Repeat(few, 4), {}).out;
  // The lexicon's own lines in EUC-JP, as converted from the IPA
  // dictionary: a comment header and entries.
  const std::string euc =
      Iconv("; IPA 辞書から\n" + ToUtf8(sjis), "EUC-JP", "UTF-8");
  // Words of half-width katakana, two bytes each in EUC-JP.
  const std::string half_width =
      "もっていく\t\"ﾓｯﾃ行く\":いく\nでてくる\t\"ﾃﾞﾃ来る\":くる\n"
      "べんきょうする\t\"ﾍﾞﾝｷｮｳする\":する\n";
  const std::string half_width_twin =
      Run(Iconv(half_width, "CP932", "UTF-8"), {}).out;
  const std::string note_end = " のファイルとして読みました。";
  const std::string hint_start = "単語ファイルのほとんどの行が読めません (";
  static const struct {
    const char* name;
    std::string words;
    const char* read_as;  // in the -v note
    std::string out;      // standard output; empty: not compared
    const char* hint;     // the option the hint names; empty: no hint
    int exit_code;        // 1: no line read, so no dictionary written
  } cases[] = {
      {"Shift_JIS", sjis, "Shift_JIS", twin.out, "", 0},
      {"EUC-JP", euc, "EUC-JP", twin.out, "", 0},
      {"EUC-JP, half-width katakana", Iconv(half_width, "EUC-JP", "UTF-8"),
       "EUC-JP", half_width_twin, "", 0},
      {"UTF-8, a stray byte in a comment", small, "UTF-8", small_twin, "", 0},
      {"UTF-16 without its mark", Iconv(sjis, "UTF-16LE", "CP932"), "Shift_JIS",
       "", "--input-encoding=utf-16", 1},
      // Half-width katakana pairs read as EUC-JP too; a reading that ends
      // with "/" is the line's form, not its text, so it tells nothing.
      {"lines refused for their form",
       Repeat("\xB1\xB2/\t\"\xB1\xB2\":x\r\n", 4), "Shift_JIS", "", "", 1},
      {"every line refused for its text",
       Repeat(Sjis("モッテイク\t\"持って行く\":いく\r\n"_sj), 3), "Shift_JIS",
       "", "--input-encoding=shift_jis、utf-8、euc-jp、utf-16", 1},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.words, {"-v"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.name;
      if (c.out == twin.out) {
        EXPECT_EQ(Dictionary(), dictionary) << c.name;
      }
    }
    // The console is redirected: UTF-8 for a UTF-8 file, else Shift_JIS.
    const std::string err =
        std::string(c.read_as) == "UTF-8" ? r.err : ToUtf8(r.err);
    EXPECT_EQ(LinesStartingWith(
                  err, "words.txt: " + std::string(c.read_as) + note_end)
                  .size(),
              1u)
        << c.name << err;
    const std::vector<std::string> hints = LinesStartingWith(err, hint_start);
    if (*c.hint == '\0') {
      EXPECT_TRUE(hints.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(hints.size(), 1u) << c.name;
    EXPECT_NE(hints[0].find(std::string(c.read_as) + " として読みました)"),
              std::string::npos)
        << hints[0];
    EXPECT_NE(hints[0].find(c.hint), std::string::npos) << c.name;
  }
  // Named or marked, the encoding is no guess: no note, no hint.
  const RunResult named = Run(euc, {"-v", "--input-encoding=euc-jp"});
  EXPECT_EQ(named.out, twin.out);
  EXPECT_EQ(ToUtf8(named.err).find(note_end), std::string::npos);
}

TEST_F(UserReports, TmpWithoutItsSlashIsPointedOutOnATerminal) {
  const std::string words = Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);
  ::mkdir(dir_.Path("work").c_str(), 0777);
  const std::string note_start = "TMP の最後に \"/\" がないので、辞書は ";
  static const struct {
    const char* tmp;
    bool terminal;
    bool note;
  } cases[] = {
      {"work", true, true},
      {"work/", true, false},
      {"work", false, false},   // the console is a pipe
      {"nowhere", true, true},  // names no directory: still a prefix
  };
  for (const auto& c : cases) {
    opts_.tmp = dir_.Path(c.tmp);
    opts_.terminal = c.terminal;
    const RunResult r = Run(words, {});
    EXPECT_EQ(r.exit_code, 0) << c.tmp;
    const std::string console = c.terminal ? r.terminal : ToUtf8(r.err);
    const std::string dic = dir_.Path(std::string(c.tmp) + kDic);
    const std::string note =
        note_start + "\"" + dic + "\" に作られます.\r\nディレクトリ \"" +
        dir_.Path(c.tmp) + "\" の中に作るには TMP=" + dir_.Path(c.tmp) +
        "/ としてください.\r\n\r\n";
    EXPECT_EQ(console.find(note_start) != std::string::npos, c.note) << console;
    if (c.note) {
      // Once, before the dictionary is made.
      EXPECT_EQ(console.find(note), ToUtf8(Banner()).size()) << console;
      EXPECT_EQ(console.rfind(note_start), console.find(note_start));
    }
    EXPECT_TRUE(dir_.Exists(std::string(c.tmp) + kDic)) << c.tmp;
    std::remove(dic.c_str());
  }
}

}  // namespace
}  // namespace moriven::e2e
