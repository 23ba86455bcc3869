// --remove end to end: the reports and the closing line, the dictionaries
// it refuses, and that a removal undoes registration, compared through
// kovdump's listing of every stored item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dictionary/file_builder_for_test.h"
#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// An image with a single block entry, 0xFFFF, and no contents. large chooses between the two block
// sizes, so a test can fix the size before any word is registered.
std::string EmptyDictionary(bool large) {
  const testing_files::Bytes bytes =
      testing_files::MakeFile({{0xFFFF, {}}}, large);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the program inside a temporary directory of its own for each test. The names given to Run
// are relative and resolve there through cwd; Listing and the file checks reach the same files
// through dir_.
class Remove : public ::testing::Test {
 protected:
  void SetUp() override { opts_.cwd = dir_.path(); }

  RunResult Run(const std::vector<std::string>& args) {
    return RunMoriven(args, opts_);
  }
  // Every stored item, sorted, as kovdump lists it; the file must be
  // sound, without unused space.
  std::vector<std::string> Listing(const std::string& name) {
    // kovdump runs with default options, not opts_, so it needs the full path. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    const RunResult check =
        RunProgram(KOVDUMP_BINARY, {"--check", dir_.Path(name)}, {});
    EXPECT_EQ(check.out, "sound\r\n") << name;
    const RunResult dump = RunProgram(KOVDUMP_BINARY, {dir_.Path(name)}, {});
    EXPECT_EQ(dump.exit_code, 0) << Lines(dump.out).back();
    std::vector<std::string> items;
    for (const std::string& line : Lines(dump.out)) {
      if (!line.empty() && line[0] != ';') items.push_back(line);
    }
    // Sorting makes the result independent of where items are stored: two dictionaries with the
    // same items in different blocks compare equal.
    std::sort(items.begin(), items.end());
    return items;
  }
  // The dictionary name after words registered into it.
  void Added(const std::string& words, const std::string& name) {
    // -a adds to the dictionary already there, so its earlier contents stay. A failed ASSERT
    // leaves this helper only; the calling test goes on.
    const RunResult r = Run({words, "-a", "-q", "-o", name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  void Removed(const std::string& words, const std::string& name) {
    const RunResult r = Run({words, "-r", "-q", "-o", name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  TempDir dir_;
  RunOptions opts_;
};

// Reads in binary mode so the Shift-JIS bytes and line ends reach Lines unchanged.
std::vector<std::string> SeedLines(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/words/" + name,
      std::ios::binary);
  return Lines(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string Joined(std::vector<std::string>::const_iterator begin,
                   std::vector<std::string>::const_iterator end) {
  std::string text;
  for (auto it = begin; it != end; ++it) text += *it + "\r\n";
  return text;
}

// Compares item listings, not bytes, wherever words have been taken out and put back, since the
// same items may then lie in different blocks.
TEST_F(Remove, UndoesRegistrationAtBothBlockSizes) {
  const struct {
    const char* words;
    bool large;
  } cases[] = {{"seed4-sorted.txt", true}, {"seed3-shuffled.txt", false}};
  for (const auto& c : cases) {
    const std::vector<std::string> lines = SeedLines(c.words);
    const std::size_t third = lines.size() / 3;
    // A and B share their middle third.
    dir_.WriteFile("a.txt", Joined(lines.begin(), lines.end() - third));
    dir_.WriteFile("b.txt", Joined(lines.begin() + third, lines.end()));
    for (const char* name : {"a.dic", "b.dic"}) {
      dir_.WriteFile(name, EmptyDictionary(c.large));
    }
    Added("a.txt", "a.dic");
    Added("b.txt", "b.dic");
    // ab.dic starts as a copy of a.dic, so the forms of the shared lines are already present when
    // b.txt is added.
    dir_.WriteFile("ab.dic", *dir_.ReadFile("a.dic"));
    Added("b.txt", "ab.dic");
    const std::vector<std::string> listed_a = Listing("a.dic");
    const std::vector<std::string> listed_b = Listing("b.dic");
    const std::vector<std::string> listed_ab = Listing("ab.dic");
    // b.txt must have made the file longer, so that the removals below work on a dictionary that
    // has grown.
    ASSERT_GT(dir_.ReadFile("ab.dic")->size(), dir_.ReadFile("a.dic")->size());

    Removed("b.txt", "ab.dic");
    // Shared forms go too, as a form is stored once whichever file gave it. If A gives 1, 2, 3 and
    // B gives 3, 4, removing B from 1, 2, 3, 4 leaves 1, 2 and not A.
    EXPECT_EQ(Listing("ab.dic"), Less(listed_a, listed_b)) << c.words;
    const std::string removed = *dir_.ReadFile("ab.dic");
    // B's forms are gone: a second removal changes no byte.
    const RunResult again = Run({"b.txt", "-r", "-q", "-o", "ab.dic"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_THAT(again.out,
                ::testing::Not(HasSubstr(Sjis(" を削除しました"_sj))));
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole binary files.
    EXPECT_TRUE(*dir_.ReadFile("ab.dic") == removed) << c.words;
    Added("b.txt", "ab.dic");
    EXPECT_EQ(Listing("ab.dic"), listed_ab) << c.words;

    // Everything out, then in again.
    Removed("a.txt", "ab.dic");
    // The shared forms went with a.txt, so this run meets absent forms and must still exit with 0.
    Removed("b.txt", "ab.dic");
    EXPECT_TRUE(Listing("ab.dic").empty()) << c.words;
    Added("a.txt", "ab.dic");
    EXPECT_EQ(Listing("ab.dic"), listed_a) << c.words;
  }
}

// Registration into a second dictionary supplies the expected lines. d.dic holds the forms of
// one.txt alone, so in the removal the もっていく forms are found, the くる forms are absent and the line
// without a tab is refused.
TEST_F(Remove, ReportsEachFormAndTheRun) {
  dir_.WriteFile("one.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj));
  dir_.WriteFile("words.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"
                                   "これは不正\r\n"
                                   "くる\t\"来る\":くる\r\n"_sj));
  ASSERT_EQ(Run({"one.txt", "-q", "-o", "d.dic"}).exit_code, 0);
  const std::string before = *dir_.ReadFile("d.dic");
  // -q still leaves the reports on standard output, where add_lines takes them from.
  const RunResult added = Run({"words.txt", "-q", "-a", "-o", "other.dic"});
  const RunResult r = Run({"words.txt", "-r", "-v", "-o", "d.dic"});
  EXPECT_EQ(r.exit_code, 0);
  // Each form's line as registration writes it, then what became of it;
  // the refused line as registration reports it.
  const std::vector<std::string> add_lines = Lines(added.out);
  const std::vector<std::string> lines = Lines(r.out);
  // Must stop the test on a mismatch, because the loop indexes both vectors with the same i.
  ASSERT_EQ(lines.size(), add_lines.size());
  const std::string registered(" を登録しました"_sj);
  int removed = 0;
  int absent = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line without the registered ending is the refused word line, which both runs must report
    // in the same bytes.
    if (!add_lines[i].ends_with(registered)) {
      EXPECT_EQ(lines[i], add_lines[i]);
      continue;
    }
    const std::string form =
        add_lines[i].substr(0, add_lines[i].size() - registered.size());
    // Six bytes are three two-byte kana, もって. The forms differ in their endings, so the whole word
    // would not match もっていか, while no くる form starts this way.
    if (form.starts_with(Sjis("もっていく"_sj).substr(0, 6))) {
      EXPECT_EQ(lines[i], form + Sjis(" を削除しました"_sj));
      ++removed;
    } else {
      EXPECT_EQ(lines[i], form + Sjis(" は登録されていません"_sj));
      ++absent;
    }
  }
  // The number of forms that the one もっていく line expands to.
  EXPECT_EQ(removed, 16);
  EXPECT_GT(absent, 0);
  EXPECT_THAT(r.err, HasSubstr("words.txt:2: "));
  EXPECT_THAT(r.err, HasSubstr("\"" + dir_.Path("d.dic") + "\" " +
                               Sjis("から削除しました"_sj) + "\r\n"));
  EXPECT_THAT(
      r.err,
      EndsWith(
          std::to_string(removed) +
          Sjis(" 件を削除しました (登録されていなかった語 "_sj) +
          std::to_string(absent) +
          Sjis(" 件、削除できなかった語 0 件、書式が不正な行 1 行)\r\n"_sj)));
  // Those 16 forms were all that d.dic held.
  EXPECT_TRUE(Listing("d.dic").empty());
  EXPECT_NE(*dir_.ReadFile("d.dic"), before);
  // --strict: a refused line gives exit code 10.
  EXPECT_EQ(Run({"words.txt", "-r", "-q", "--strict", "-o", "d.dic"}).exit_code,
            10);
}

TEST_F(Remove, RefusesWhatItCannotTakeFormsOutOf) {
  dir_.WriteFile("words.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj));
  ASSERT_EQ(Run({"words.txt", "-q", "-o", "sound.dic"}).exit_code, 0);
  std::string damaged = *dir_.ReadFile("sound.dic");
  // One changed byte leaves the signature intact, so the file is still taken for a dictionary and
  // fails on its structure.
  damaged[2048 + 3] = '\x7F';  // used length of data block 0
  dir_.WriteFile("damaged.dic", damaged);
  std::string foreign = *dir_.ReadFile("sound.dic");
  foreign[0] = 'X';  // no signature
  dir_.WriteFile("foreign.dic", foreign);
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"damaged.dic", Sjis("### 辞書の構造が異常です"_sj)},
      {"foreign.dic", Sjis("### 辞書ファイルではありません"_sj)},
      {"missing.dic", Sjis("### 削除する辞書がありません"_sj)},
  };
  for (const auto& c : cases) {
    // For missing.dic this is nullopt, so the last comparison also requires that the refused run
    // did not create the file.
    const std::optional<std::string> before = dir_.ReadFile(c.name);
    const RunResult r = Run({"words.txt", "--remove", "-o", c.name});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
    // Nothing was to be made: no usage line.
    EXPECT_THAT(r.err, Not(HasSubstr("usage"))) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(dir_.ReadFile(c.name), before) << c.name;
  }
  // Options that cannot go with -r: each pair is rejected as a parameter error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"words.txt", "-r", "-a"},
        std::vector<std::string>{"words.txt", "-r", "/EXTRA"},
        std::vector<std::string>{"words.txt", "-r", "-y"}}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1) << args.back();
    EXPECT_THAT(r.err, HasSubstr(Sjis("### パラメータが違います"_sj)))
        << args.back();
  }
}

TEST_F(Remove, ARunThatEndsEarlyLeavesTheOldDictionary) {
  // The reader of the reports goes away after the first: nothing is
  // committed, the old bytes stay and nothing is left beside them.
  dir_.WriteFile("words.txt", Sjis("もっていく\t\"持って行く\":いく\r\n"_sj));
  ASSERT_EQ(Run({"words.txt", "-q", "-o", "d.dic"}).exit_code, 0);
  const std::optional<std::string> before = dir_.ReadFile("d.dic");
  RunOptions o = opts_;
  o.stdout_unread = true;
  const RunResult r = RunMoriven({"words.txt", "-r", "-o", "d.dic"}, o);
  // The run must end by the signal itself, not with an exit code.
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(dir_.ReadFile("d.dic"), before);
  EXPECT_FALSE(dir_.Exists("d.dic.new"));
  EXPECT_FALSE(dir_.Exists("d.dic.lock"));
}

}  // namespace
}  // namespace moriven::e2e
