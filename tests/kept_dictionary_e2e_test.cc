// A dictionary the user keeps: a run that read no line of its word file
// changes nothing, and --dry-run shows a run without making its change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::HasSubstr;

const std::string kWords = Sjis("もっていく\t\"持って行く\":いく\r\n"_sj);
// Two entry lines, neither of which can be read.
const std::string kUnreadable =
    Sjis("もっていく 持って行く いく\r\nくる\t来る:くる\r\n"_sj);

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

TEST_F(KeptDictionary, ARunThatReadNoLineCommitsNothing) {
  dir_.WriteFile("words.txt", kWords);
  dir_.WriteFile("bad.txt", kUnreadable);
  ASSERT_EQ(Run({"words.txt", "-q", "-o", "d.dic"}).exit_code, 0);
  const std::string old = *dir_.ReadFile("d.dic");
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dictionary_before) {
      dir_.WriteFile("d.dic", old);
    } else {
      std::filesystem::remove(dir_.Path("d.dic"));
    }
    const std::vector<std::string> names_before = Names();
    std::vector<std::string> args = {"bad.txt", "-q", "-o", "d.dic"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, failure);
    EXPECT_EQ(Names(), names_before);
    if (c.dictionary_before) {
      EXPECT_TRUE(*dir_.ReadFile("d.dic") == old);
    }
  }
  // A word file of comments only still makes the empty dictionary.
  dir_.WriteFile("comments.txt", Sjis(";comment\r\n\r\n"_sj));
  const RunResult empty = Run({"comments.txt", "-q", "-o", "e.dic"});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_TRUE(dir_.Exists("e.dic"));
  // The listing is unchanged.
  EXPECT_EQ(Run({"bad.txt", "-q", "-l"}).exit_code, 0);
}

TEST_F(KeptDictionary, ARunThatReadNoLineGivesTheEncodingHintOnATerminal) {
  dir_.WriteFile("euc.txt",
                 Iconv(ToUtf8(kWords + kWords + kWords), "EUC-JP", "UTF-8"));
  opts_.terminal = true;
  const RunResult r = Run({"euc.txt", "-o", "d.dic"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.terminal, HasSubstr("どの行も読めませんでした"));
  EXPECT_THAT(r.terminal, HasSubstr("--input-encoding=euc-jp"));
  EXPECT_FALSE(dir_.Exists("d.dic"));
}

// The text that replaces the closing line's last words in a --dry-run.
std::string DryRunText(std::string_view done) {
  const std::string_view would = done == "を作成しました"_sj ? "を作成します"_sj
                                 : done == "に追加しました"_sj
                                     ? "に追加します"_sj
                                     : "から削除します"_sj;
  return Sjis(would) + Sjis(" (--dry-run なので何も変えていません)"_sj);
}

TEST_F(KeptDictionary, DryRunDoesEverythingButTheCommit) {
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
      const std::size_t at = expected.find(done + "\r\n");
      ASSERT_NE(at, std::string::npos) << real.err;
      expected.replace(at, done.size(), DryRunText(done));
    }
    EXPECT_EQ(dry.err, expected);
  }
}

}  // namespace
}  // namespace moriven::e2e
