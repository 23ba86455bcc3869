// The GNU-style options beside the program's own command line: where the
// dictionary goes (-o), adding to one (-a), answers for scripts (-y, -n),
// the listing (-l) and standard input as the word file (-).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

const std::string kDic = "KOV$$$.DIC";

std::string S(std::string_view sj) { return std::string(sj); }

std::string Banner() {
  return "\r\n" + S("ＭＯＲＩＶＥｎ ver. 1.00"_sj) + "\r\n\r\n";
}
std::string UsageLine() { return S("usage : MORIVEN ファイル名"_sj) + "\r\n"; }
std::string WithUsage(std::string_view message) {
  return Banner() + S(message) + "\r\n\r\n" + UsageLine();
}
std::string Exists(const std::string& absolute) {
  return "\"" + absolute + "\" " + S("はすでに存在します."_sj) + "\r\n";
}
std::string Question(const std::string& absolute) {
  return Exists(absolute) + "\r\n" + S("上書きしてよろしいですか？(y/n) "_sj);
}
// Standard output is a pipe: progress lines (as many as their pace lets
// through) ended by a line end, then the closing line.
::testing::Matcher<std::string> Closes(const std::string& absolute,
                                       std::string_view text) {
  using ::testing::AllOf;
  using ::testing::EndsWith;
  using ::testing::Not;
  using ::testing::StartsWith;
  return AllOf(StartsWith(Banner() + S("登録中です.. "_sj)),
               Not(::testing::HasSubstr(S("はすでに存在します"_sj))),
               EndsWith(S(" 件\r\r\n\r\n\""_sj) + absolute + "\" " + S(text) +
                        "\r\n"));
}

const std::string kWords = S("もっていく\t\"持って行く\":いく\r\n"_sj);

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("words.txt", kWords);
    dir_.WriteFile("-l", kWords);
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
  }
  RunResult Run(const std::vector<std::string>& args) {
    return RunMoriven(args, opts_);
  }

  TempDir dir_;
  RunOptions opts_;
};

TEST_F(Options, GrammarAndItsErrors) {
  const std::string listed = Banner() + S("終了しました"_sj) + "\r\n";
  static const struct {
    std::vector<std::string> args;
    int exit_code;
    bool lists;  // 0 with the listing's closing line
    std::string_view message;  // else the message with the usage line
  } cases[] = {
      // Ordinary arguments keep the program's own rules and their order.
      {{"missing.txt", "--bogus"}, 1, false, "### 単語ファイルがありません"_sj},
      {{"--bogus"}, 1, false, "### 単語ファイルがありません"_sj},
      {{"words.txt", "--bogus"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-"}, 1, false, "### パラメータが違います"_sj},
      {{"-l"}, 1, false, "### ファイルを指定してください"_sj},
      {{"missing.txt", "-l", "-o", "x"}, 1, false,
       "### 単語ファイルがありません"_sj},
      // Taken out wherever they stand, bundled, stopped by "--".
      {{"-l", "words.txt"}, 0, true, {}},
      {{"words.txt", "--list", "/extra"}, 0, true, {}},
      {{"--", "-l", "/EXTRA"}, 0, true, {}},  // the file named "-l"
      {{"./-l", "-l"}, 0, true, {}},
      {{"-l", "--", "words.txt", "-l"}, 1, false, "### パラメータが違います"_sj},
      {{"-ll", "words.txt"}, 0, true, {}},
      // Combinations that make no sense, and a value that is missing.
      {{"words.txt", "-l", "-o", "x.dic"}, 1, false,
       "### パラメータが違います"_sj},
      {{"words.txt", "/EXTRA", "--add"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "/EXTRA", "-y"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-ln"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-a", "-y"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "--add", "--no-clobber"}, 1, false,
       "### パラメータが違います"_sj},
      {{"words.txt", "-yn"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-o"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "--output="}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-oy", "x.dic"}, 1, false, "### パラメータが違います"_sj},
      // The program's own "/?" still comes first among the further ones.
      {{"words.txt", "/?", "-a", "-y"}, 1, false, {}},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.args);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << label;
    if (c.lists) {
      EXPECT_EQ(r.err, listed) << label;
      EXPECT_THAT(r.out, ::testing::StartsWith(S("もっていか\t"_sj))) << label;
    } else if (c.message.empty()) {
      EXPECT_EQ(r.err, Banner() + UsageLine()) << label;
    } else {
      EXPECT_EQ(r.err, WithUsage(c.message)) << label;
    }
    EXPECT_FALSE(dir_.Exists(kDic)) << label;
    EXPECT_FALSE(dir_.Exists("x.dic")) << label;
  }
}

TEST_F(Options, OutputPathRelativeAndAbsolute) {
  const RunResult plain = Run({"words.txt"});
  ASSERT_EQ(plain.exit_code, 0);
  const std::string expected = *dir_.ReadFile(kDic);
  ::mkdir(dir_.Path("sub").c_str(), 0777);
  static const struct {
    std::vector<std::string> args;
    std::string file;  // in the directory
  } cases[] = {
      {{"-o", "sub/a.dic", "words.txt"}, "sub/a.dic"},
      {{"words.txt", "--output=sub/../b.dic"}, "b.dic"},
      {{"words.txt", "--output", "c.dic"}, "c.dic"},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.file;
    EXPECT_THAT(r.err, Closes(dir_.Path(c.file), "を作成しました"_sj))
        << c.file;
    EXPECT_EQ(r.out, plain.out) << c.file;
    EXPECT_EQ(dir_.ReadFile(c.file), expected) << c.file;
  }
  const RunResult absolute = Run({"words.txt", "-o", dir_.Path("d.dic")});
  EXPECT_THAT(absolute.err, Closes(dir_.Path("d.dic"), "を作成しました"_sj));
  EXPECT_EQ(dir_.ReadFile("d.dic"), expected);
}

TEST_F(Options, YesAndNoClobber) {
  static const struct {
    std::vector<std::string> options;
    std::string keys;  // on standard input
    int exit_code;
    bool overwritten;
    bool asked;
  } cases[] = {
      {{}, "n", 1, false, true},
      {{}, "y", 0, true, true},
      {{"-y"}, "n", 0, true, false},
      {{"--yes"}, "", 0, true, false},
      {{"-n"}, "y", 1, false, false},
      {{"--no-clobber"}, "y", 1, false, false},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.options);
    dir_.WriteFile("out.dic", "old");
    std::vector<std::string> args = {"words.txt", "-o", "out.dic"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    opts_.stdin_bytes = c.keys;
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << label;
    EXPECT_EQ(dir_.ReadFile("out.dic") != "old", c.overwritten) << label;
    const std::string path = dir_.Path("out.dic");
    if (c.asked) {
      EXPECT_THAT(r.err, ::testing::StartsWith(Banner() + Question(path)))
          << label;
    } else if (c.exit_code == 1) {
      EXPECT_EQ(r.err, Banner() + Exists(path)) << label;  // its first line
      EXPECT_EQ(r.out, "") << label;
    } else {
      EXPECT_THAT(r.err, Closes(path, "を作成しました"_sj)) << label;
    }
  }
  // Where nothing exists, --no-clobber creates the dictionary.
  const RunResult fresh = Run({"words.txt", "-n", "-o", "new.dic"});
  EXPECT_EQ(fresh.exit_code, 0);
  EXPECT_TRUE(dir_.Exists("new.dic"));
}

TEST_F(Options, StandardInputAsTheWordFile) {
  opts_.stdin_bytes = kWords;
  const RunResult listed = Run({"-", "-l"});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_EQ(listed.out, Run({"words.txt", "/EXTRA"}).out);

  opts_.stdin_bytes = kWords;
  const RunResult made = Run({"-"});
  EXPECT_EQ(made.exit_code, 0);
  const std::string dictionary = *dir_.ReadFile(kDic);
  // Now it exists: the question takes no key from the word file (its
  // "y" would say yes), so the answer is No, unless --yes said yes.
  opts_.stdin_bytes = "y" + kWords;
  const RunResult asked = Run({"-"});
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_EQ(asked.err,
            Banner() + Question(dir_.Path(kDic)) + "No\r\n");
  opts_.stdin_bytes = kWords;
  const RunResult yes = Run({"-", "--yes"});
  EXPECT_EQ(yes.exit_code, 0);
  EXPECT_EQ(yes.out, made.out);
  EXPECT_EQ(dir_.ReadFile(kDic), dictionary);
}

}  // namespace
}  // namespace moriven::e2e
