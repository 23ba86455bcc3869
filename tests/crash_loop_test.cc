// A registration run killed at every write point: for k = 1, 2, ... the
// process dies (SIGKILL) at the k-th write to the dictionary, until a run
// completes. Whatever the run had written stays sound and holds the forms
// of some prefix of the run, and a new run over the file (answering y to
// the overwrite question) makes the whole dictionary.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dictionary/checker.h"
#include "e2e_util.h"
#include "faults/fault_util.h"
#include "text/sjis_literal.h"

namespace moriven::faults {
namespace {

TEST(CrashLoop, KilledAtEveryWritePointLeavesAPrefixAndRunsAgain) {
  const DictionaryModel model(SplittingWordFile());
  e2e::TempDir dir;
  const e2e::RunOptions base = SplittingRunIn(dir);
  const std::string fired = dir.Path("fired");

  std::size_t last_prefix = 0;
  int unreached_runs = 0;
  long k = 1;
  for (;; ++k) {
    e2e::RunResult r = RunWithFaultFromScratch(dir, base, {k, "kill", "ENOSPC"}, fired);
    ASSERT_FALSE(r.timed_out) << k;
    if (!dir.Exists("fired")) {
      EXPECT_EQ(r.exit_code, 0) << k;
      EXPECT_EQ(dir.ReadFile(kDic), model.final_file()) << k;
      break;
    }
    ASSERT_EQ(r.signal, SIGKILL) << k;
    if (k > 2) {  // the empty dictionary was whole
      const std::string file = *dir.ReadFile(kDic);
      const CheckReport check = CheckDictionary(dir.Path(kDic));
      ASSERT_NE(check.status(), CheckStatus::kDamaged) << k << ": " << check;
      if (check.status() == CheckStatus::kUnusedSpace) ++unreached_runs;
      const std::optional<std::size_t> prefix =
          model.FindContent(ChainContent(file));
      ASSERT_TRUE(prefix.has_value()) << k << ": no prefix of the run";
      // One more write never takes a form away.
      ASSERT_GE(*prefix, last_prefix) << k;
      last_prefix = *prefix;
    }

    e2e::RunOptions again = base;
    again.stdin_kind = e2e::Stdin::kBytes;
    again.stdin_bytes = "y";
    e2e::RunResult rerun = e2e::RunMoriven({"words.txt"}, again);
    ASSERT_EQ(rerun.exit_code, 0) << k << "\n" << rerun.err;
    ASSERT_EQ(rerun.out, model.out()) << k;
    ASSERT_EQ(dir.ReadFile(kDic), model.final_file()) << k;
  }
  EXPECT_GT(k, static_cast<long>(model.steps().size()));
  EXPECT_GT(unreached_runs, 0);
}

}  // namespace
}  // namespace moriven::faults

namespace moriven::faults {
namespace {

// Standard output's lines, a form's report with " は登録されています" in
// place of " を登録しました", the lines of new blocks left out.
std::string ReportsOfForms(const std::string& out) {
  const std::string added(" を登録しました\r\n"_sj);
  const std::string present(" は登録されています\r\n"_sj);
  const std::string new_block("### 拡張ブロックを作成します #"_sj);
  std::string reports;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at) + 1;
    std::string line = out.substr(at, end - at);
    at = end;
    if (line.starts_with(new_block)) continue;
    if (line.ends_with(added)) {
      line.replace(line.size() - added.size(), added.size(), present);
    }
    reports += line;
  }
  return reports;
}

// Adding to a dictionary killed at every write point, then the same adding
// again: the forms already stored are reported as present, and the file
// is byte for byte the one of the add that was never killed. The word
// file's last 36 entries split blocks and extend the chain (458 writes),
// so runs die between the writes of a split too.
TEST(CrashLoop, AddKilledAtEveryWritePointThenAddedAgainIsOneRun) {
  e2e::TempDir dir;
  e2e::RunOptions base = SplittingRunIn(dir);
  const std::string words = SplittingWordFile();
  std::size_t cut = 0;
  for (int line = 0; line < 30; ++line) cut = words.find('\n', cut) + 1;
  dir.WriteFile("a.txt", words.substr(0, cut));
  dir.WriteFile("b.txt", words.substr(cut));
  const std::vector<std::string> add = {"b.txt", "--add"};
  ASSERT_EQ(e2e::RunMoriven({"a.txt"}, base).exit_code, 0);
  const std::string before = *dir.ReadFile(kDic);
  const e2e::RunResult whole = e2e::RunMoriven(add, base);
  ASSERT_EQ(whole.exit_code, 0);
  const std::string after = *dir.ReadFile(kDic);

  const std::string fired = dir.Path("fired");
  int unreached_runs = 0;
  long k = 1;
  for (;; ++k) {
    dir.WriteFile(kDic, before);
    std::filesystem::remove(fired);
    const e2e::RunResult r =
        e2e::RunMoriven(add, WithFault(base, {k, "kill", "ENOSPC"}, fired));
    ASSERT_FALSE(r.timed_out) << k;
    if (!dir.Exists("fired")) {
      EXPECT_EQ(r.exit_code, 0) << k;
      EXPECT_EQ(dir.ReadFile(kDic), after) << k;
      break;
    }
    ASSERT_EQ(r.signal, SIGKILL) << k;
    const CheckReport check = CheckDictionary(dir.Path(kDic));
    ASSERT_NE(check.status(), CheckStatus::kDamaged) << k << ": " << check;
    if (check.status() == CheckStatus::kUnusedSpace) ++unreached_runs;

    const e2e::RunResult again = e2e::RunMoriven(add, base);
    ASSERT_EQ(again.exit_code, 0) << k << "\n" << again.err;
    ASSERT_EQ(dir.ReadFile(kDic), after) << k;
    // Line for line the reports of the whole add, once "added" and
    // "present" read alike (and the new blocks' lines, which the killed
    // run may have had, left out).
    ASSERT_EQ(ReportsOfForms(again.out), ReportsOfForms(whole.out)) << k;
  }
  EXPECT_GT(k, 400);
  EXPECT_GT(unreached_runs, 0);
}

}  // namespace
}  // namespace moriven::faults
