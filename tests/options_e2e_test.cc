// The GNU-style options beside the program's own command line: where the
// dictionary goes (-o), adding to one (-a), answers for scripts (-y, -n),
// the listing (-l) and standard input as the word file (-).
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

std::string Exists(const std::string& absolute) {
  return "\"" + absolute + "\" " + Sjis("はすでに存在します."_sj) + "\r\n";
}
std::string Question(const std::string& absolute) {
  return Exists(absolute) + "\r\n" +
         Sjis("上書きしてよろしいですか？(y/n) "_sj);
}
// Standard output is a pipe: progress lines (as many as their pace lets
// through) ended by a line end, then the closing line.
::testing::Matcher<std::string> Closes(const std::string& absolute,
                                       std::string_view text) {
  using ::testing::AllOf;
  using ::testing::EndsWith;
  using ::testing::Not;
  using ::testing::StartsWith;
  return AllOf(StartsWith(Banner() + Sjis("登録中です.. "_sj)),
               Not(::testing::HasSubstr(Sjis("はすでに存在します"_sj))),
               EndsWith(Sjis(" 件\r\r\n\r\n\""_sj) + absolute + "\" " +
                        Sjis(text) + "\r\n"));
}

const std::string kWords = Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);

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
  const std::string listed = Banner() + Sjis("終了しました"_sj) + "\r\n";
  static const struct {
    std::vector<std::string> args;
    int exit_code;
    bool lists;                // 0 with the listing's closing line
    std::string_view message;  // else the message with the usage line
  } cases[] = {
      // Ordinary arguments keep the program's own rules and their order.
      {{"missing.txt", "--bogus"}, 1, false, "### 単語ファイルがありません"_sj},
      {{"--bogus"}, 1, false, "### 単語ファイルがありません"_sj},
      {{"words.txt", "--bogus"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-"}, 1, false, "### パラメータが違います"_sj},
      {{"-l"}, 1, false, "### ファイルを指定してください"_sj},
      {{"missing.txt", "-l", "-o", "x"},
       1,
       false,
       "### 単語ファイルがありません"_sj},
      // Taken out wherever they stand, bundled, stopped by "--".
      {{"-l", "words.txt"}, 0, true, {}},
      {{"words.txt", "--list", "/extra"}, 0, true, {}},
      {{"--", "-l", "/EXTRA"}, 0, true, {}},  // the file named "-l"
      {{"./-l", "-l"}, 0, true, {}},
      {{"-l", "--", "words.txt", "-l"},
       1,
       false,
       "### パラメータが違います"_sj},
      {{"-ll", "words.txt"}, 0, true, {}},
      // Combinations that make no sense, and a value that is missing.
      {{"words.txt", "-l", "-o", "x.dic"},
       1,
       false,
       "### パラメータが違います"_sj},
      {{"words.txt", "/EXTRA", "--add"},
       1,
       false,
       "### パラメータが違います"_sj},
      {{"words.txt", "/EXTRA", "-y"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-ln"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "-a", "-y"}, 1, false, "### パラメータが違います"_sj},
      {{"words.txt", "--add", "--no-clobber"},
       1,
       false,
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
      EXPECT_THAT(r.out, ::testing::StartsWith(Sjis("もっていか\t"_sj)))
          << label;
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
      {{}, "n", 1, false, true},      {{}, "y", 0, true, true},
      {{"-y"}, "n", 0, true, false},  {{"--yes"}, "", 0, true, false},
      {{"-n"}, "y", 1, false, false}, {{"--no-clobber"}, "y", 1, false, false},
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
  EXPECT_EQ(asked.err, Banner() + Question(dir_.Path(kDic)) + "No\r\n");
  opts_.stdin_bytes = kWords;
  const RunResult yes = Run({"-", "--yes"});
  EXPECT_EQ(yes.exit_code, 0);
  EXPECT_EQ(yes.out, made.out);
  EXPECT_EQ(dir_.ReadFile(kDic), dictionary);
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(MORIVEN_SOURCE_DIR) + "/" + relative,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// kovdump --check's verdict line on a file.
// kovdump --check's verdict, or what it says of a file that is no
// dictionary.
std::string CheckVerdict(const std::string& path) {
  const RunResult r =
      RunProgram(KOVDUMP_BINARY, {"--check", path}, RunOptions());
  return r.out + r.err;
}

TEST_F(Options, AddToDictionariesOfBothBlockSizes) {
  const std::string example_words = ReadSource("examples/words.txt");
  const std::string more_words = ReadSource("tests/faults/data/words.txt");
  dir_.WriteFile("example.txt", example_words);
  dir_.WriteFile("more.txt", more_words);
  for (const std::string size : {"2048", "1024"}) {
    const std::string fixture =
        ReadSource("tests/data/kovdump/example_" + size + ".dic");
    dir_.WriteFile("d.dic", fixture);
    // The forms it holds are there already: nothing changes.
    RunResult r = Run({"example.txt", "--add", "-o", "d.dic"});
    EXPECT_EQ(r.exit_code, 0) << size;
    EXPECT_THAT(r.err, ::testing::EndsWith(Sjis(" 件\r\r\n\r\n\""_sj) +
                                           dir_.Path("d.dic") + "\" " +
                                           Sjis("に追加しました\r\n"_sj)))
        << size;
    EXPECT_EQ(r.err.find(Sjis("はすでに存在します"_sj)), std::string::npos);
    EXPECT_THAT(
        r.out, ::testing::Not(::testing::HasSubstr(Sjis("を登録しました"_sj))));
    EXPECT_EQ(dir_.ReadFile("d.dic"), fixture) << size;

    // New forms split and extend blocks of the file's own size.
    r = Run({"-a", "more.txt", "-o", "d.dic"});
    EXPECT_EQ(r.exit_code, 0) << size;
    const std::string grown = *dir_.ReadFile("d.dic");
    EXPECT_EQ(grown.size() % std::stoul(size), 0u) << size;
    EXPECT_GE(grown.size(), fixture.size() + 8 * std::stoul(size)) << size;
    EXPECT_EQ(grown[23], fixture[23]) << size;  // the block size flag
    EXPECT_EQ(CheckVerdict(dir_.Path("d.dic")), "sound\r\n") << size;
    // Every form of both files is there now.
    r = Run({"-a", "more.txt", "-o", "d.dic"});
    EXPECT_THAT(
        r.out, ::testing::Not(::testing::HasSubstr(Sjis("を登録しました"_sj))));
    EXPECT_EQ(dir_.ReadFile("d.dic"), grown) << size;
  }
}

TEST_F(Options, AddWhereNothingIsCreatesTheDictionary) {
  const RunResult plain = Run({"words.txt"});
  const RunResult added = Run({"words.txt", "-a", "-o", "new.dic"});
  EXPECT_EQ(added.exit_code, 0);
  EXPECT_THAT(added.err, Closes(dir_.Path("new.dic"), "を作成しました"_sj));
  EXPECT_EQ(added.out, plain.out);
  EXPECT_EQ(dir_.ReadFile("new.dic"), dir_.ReadFile(kDic));
}

TEST_F(Options, AddRefusesADamagedDictionaryAndLeavesIt) {
  const RunResult made = Run({"words.txt", "-o", "sound.dic"});
  ASSERT_EQ(made.exit_code, 0);
  const std::string sound = *dir_.ReadFile("sound.dic");
  std::string bad_used = sound;
  bad_used[2048 + 3] = '\x7F';  // used length of data block 0
  std::string bad_tail = sound;
  bad_tail[2 * 2048 - 1] = 1;  // the last byte of data block 0
  // Two index entries: block 0 holds もっていか.. (E8 ..), above entry 0's
  // reading A0, so a search for it would start at data block 1.
  std::string bad_index = sound;
  bad_index.resize(3 * 2048);
  bad_index[16] = 2;
  bad_index[20] = 2;
  const char entries[] = {1, '\xA0', 0, 1, '\xFF', 0};
  bad_index.replace(256, sizeof entries, entries, sizeof entries);
  bad_index[2 * 2048 + 0] = '\xFF';
  bad_index[2 * 2048 + 1] = '\xFF';
  bad_index[2 * 2048 + 2] = 4;
  bad_index[2048 + 0] = 1;  // block 0 links to block 1
  bad_index[2048 + 1] = 0;
  // An empty data block 0 in front of the sound one: a search would put
  // every form into it, whatever block 1 holds.
  ASSERT_EQ(sound.size(), 2 * 2048u);  // the header block and data block 0
  std::string empty_first = sound.substr(0, 2048) + std::string(2048, '\0') +
                            sound.substr(2048, 2048);
  empty_first[20] = 2;        // two data blocks
  empty_first[2048 + 0] = 1;  // block 0 links to block 1, used 4
  empty_first[2048 + 2] = 4;
  empty_first[2 * 2048 + 0] = '\xFF';  // block 1 ends the chain
  empty_first[2 * 2048 + 1] = '\xFF';
  // Laid out as a dictionary, but without the signature and version.
  std::string no_signature = sound;
  no_signature.replace(0, 14, "NOT A KOV FILE");
  auto broken = [](int block, const char* offset) {
    return "\r\n" + Sjis("### 辞書の構造が異常です"_sj) + "\r\n" +
           Sjis("辞書ブロック"_sj) + std::string(15, ' ') + ": " +
           std::to_string(block) + "\r\n" +
           Sjis("単語レコード先頭オフセット : $"_sj) + offset + "\r\n";
  };
  const struct {
    const char* label;
    std::string file;
    std::string console;  // after the banner
    std::string verdict;  // kovdump --check's, from its start
  } cases[] = {
      {"used length", bad_used, broken(0, "2"), "used length at block 0"},
      {"byte after the used length", bad_tail, broken(0, "7FF"),
       "bytes after used length at block 0 offset 0x7FF"},
      {"index", bad_index,
       "\r\n" + Sjis("### 辞書の構造が異常です"_sj) + "\r\n",
       "index at offset 0x100: a reading before data block 1"},
      {"empty block in front of another", empty_first, broken(0, "2"),
       "empty block at block 0 offset 0x2"},
      // No dictionary at all, whatever its size.
      {"no signature", no_signature,
       "\r\n" + Sjis("### 辞書ファイルではありません"_sj) + "\r\n",
       "kovdump: " + dir_.Path("d.dic") + ": not a KOV dictionary"},
      {"empty file", "",
       "\r\n" + Sjis("### 辞書ファイルではありません"_sj) + "\r\n",
       "kovdump: " + dir_.Path("d.dic") + ": not a KOV dictionary"},
      {"a word file", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj),
       "\r\n" + Sjis("### 辞書ファイルではありません"_sj) + "\r\n",
       "kovdump: " + dir_.Path("d.dic") + ": not a KOV dictionary"},
  };
  for (const auto& c : cases) {
    dir_.WriteFile("d.dic", c.file);
    const RunResult r = Run({"words.txt", "--add", "--output", "d.dic"});
    EXPECT_EQ(r.exit_code, 1) << c.label;
    EXPECT_EQ(r.err, Banner() + c.console) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(dir_.ReadFile("d.dic"), c.file) << c.label;
    EXPECT_THAT(CheckVerdict(dir_.Path("d.dic")),
                ::testing::StartsWith(c.verdict))
        << c.label;
  }
  // A link at the path is not followed, to add or to create.
  ASSERT_EQ(::symlink("sound.dic", dir_.Path("link.dic").c_str()), 0);
  const RunResult linked = Run({"words.txt", "-a", "-o", "link.dic"});
  EXPECT_EQ(linked.exit_code, 1);
  EXPECT_THAT(linked.err,
              ::testing::HasSubstr(Sjis("### ファイルが作成できません"_sj)));
  EXPECT_EQ(dir_.ReadFile("sound.dic"), sound);
}

// The text up to and after the line end that ends its n-th line.
std::pair<std::string, std::string> SplitAtLine(const std::string& text,
                                                std::size_t n) {
  std::size_t at = 0;
  for (std::size_t line = 0; line < n; ++line) at = text.find('\n', at) + 1;
  return {text.substr(0, at), text.substr(at)};
}

TEST_F(Options, AddingEqualsOneRun) {
  static const struct {
    const char* file;
    std::size_t lines[2];  // where the word file is cut in two
  } cases[] = {
      {"tests/faults/data/words.txt", {20, 45}},  // splits and extensions
      {"tests/data/words/seed3-shuffled.txt", {1, 250}},
      {"tests/data/words/seed4-sorted.txt", {300, 510}},
  };
  for (const auto& c : cases) {
    const std::string words = ReadSource(c.file);
    dir_.WriteFile("all.txt", words);
    const RunResult whole = Run({"all.txt", "-o", "whole.dic", "--yes"});
    ASSERT_EQ(whole.exit_code, 0) << c.file;
    for (std::size_t line : c.lines) {
      const std::string label =
          std::string(c.file) + " at line " + std::to_string(line);
      const auto [first, second] = SplitAtLine(words, line);
      dir_.WriteFile("a.txt", first);
      dir_.WriteFile("b.txt", second);
      const RunResult a = Run({"a.txt", "-o", "parts.dic", "-y"});
      const RunResult b = Run({"b.txt", "-o", "parts.dic", "--add"});
      EXPECT_EQ(b.exit_code, 0) << label;
      EXPECT_EQ(a.out + b.out, whole.out) << label;
      EXPECT_EQ(dir_.ReadFile("parts.dic"), dir_.ReadFile("whole.dic"))
          << label;
    }
  }
}

}  // namespace
}  // namespace moriven::e2e
