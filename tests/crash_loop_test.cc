// A registration run killed at every write point: for k = 1, 2, ... the
// process dies (SIGKILL) at the k-th write to the dictionary, until a run
// completes. Whatever the run had written stays sound and holds the forms
// of some prefix of the run, and a new run over the file (answering y to
// the overwrite question) makes the whole dictionary.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dictionary/checker.h"
#include "e2e_util.h"
#include "faults/fault_util.h"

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
