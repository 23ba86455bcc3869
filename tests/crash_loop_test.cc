// A run killed at every point where it changes a file: for k = 1, 2, ...
// the process dies (SIGKILL) at the k-th system call that changes one of
// the dictionary's files (its new file, its lock file, the directory's
// sync), until a run completes. The path then holds the old dictionary (or
// none) or the whole new one, never a third state; and the same run again
// removes what the killed run left beside the path and gives the bytes of
// a run that was never killed.
#include <signal.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "faults/fault_util.h"

namespace moriven::faults {
namespace {

struct Scenario {
  const char* label;
  bool old_dictionary;  // a dictionary of the first 30 entries is there
  std::vector<std::string> args;
};

void WriteSplitWordFiles(const e2e::TempDir& dir) {
  const std::string words = SplittingWordFile();
  std::size_t cut = 0;
  for (int line = 0; line < 30; ++line) cut = words.find('\n', cut) + 1;
  dir.WriteFile("a.txt", words.substr(0, cut));
  dir.WriteFile("b.txt", words.substr(cut));
}

// The case as test listings show it.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.label; }

class CrashLoop : public ::testing::TestWithParam<Scenario> {};

TEST_P(CrashLoop, KilledAtEveryChangeLeavesOldOrNewAndRunsAgain) {
  const Scenario& s = GetParam();
  std::optional<std::string> before;
  std::string after;
  std::vector<std::string> names_after;
  {
    e2e::TempDir dir;
    const e2e::RunOptions base = SplittingRunIn(dir);
    WriteSplitWordFiles(dir);
    if (s.old_dictionary) {
      ASSERT_EQ(e2e::RunMoriven({"a.txt"}, base).exit_code, 0);
      before = dir.ReadFile(kDic);
    }
    ASSERT_EQ(e2e::RunMoriven(s.args, base).exit_code, 0);
    after = *dir.ReadFile(kDic);
    names_after = NamesIn(dir);
  }
  // The run again after the kill: an existing file is replaced without a
  // question.
  std::vector<std::string> again_args = s.args;
  if (again_args.back() != "--add") again_args.push_back("--yes");

  struct Rerun {
    std::optional<std::string> killed;  // what the killed run left
    int exit_code;
    std::optional<std::string> dictionary;
    std::vector<std::string> names;
  };
  std::vector<Rerun> reruns(1000);
  const std::vector<PointRun> runs =
      AtEveryPoint([&](long k, const e2e::TempDir& dir) {
        const e2e::RunOptions base = SplittingRunIn(dir);
        WriteSplitWordFiles(dir);
        if (before) dir.WriteFile(kDic, *before);
        PointRun run;
        run.result = e2e::RunMoriven(
            s.args, WithFault(base, {k, "kill", "ENOSPC", true}, dir.Path("fired")));
        const std::optional<std::string> killed = dir.ReadFile(kDic);
        const e2e::RunResult again = e2e::RunMoriven(again_args, base);
        reruns.at(static_cast<std::size_t>(k)) = {killed, again.exit_code,
                                                  dir.ReadFile(kDic), {}};
        std::vector<std::string> names = NamesIn(dir);
        std::erase(names, "fired");
        reruns.at(static_cast<std::size_t>(k)).names = names;
        return run;
      });
  int old_kept = 0;
  int new_found = 0;
  for (const PointRun& run : runs) {
    SCOPED_TRACE(std::to_string(run.point) + ": " + run.call);
    ASSERT_FALSE(run.result.timed_out);
    const Rerun& again = reruns.at(static_cast<std::size_t>(run.point));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_TRUE(again.dictionary == after) << "the rerun's bytes differ";
    EXPECT_EQ(again.names, names_after);
    if (!run.fired) {
      EXPECT_EQ(run.result.exit_code, 0);
      continue;
    }
    EXPECT_EQ(run.result.signal, SIGKILL);
    const bool old_bytes = again.killed == before;
    const bool new_bytes = again.killed == after;
    EXPECT_TRUE(old_bytes || new_bytes) << "a third state at the path";
    old_kept += old_bytes;
    new_found += new_bytes;
  }
  // Killed before the rename and after it.
  EXPECT_GT(old_kept, 19);
  EXPECT_GE(new_found, 2);
}

const Scenario kScenarios[] = {
    {"new", false, {"words.txt"}},
    {"over_old", true, {"words.txt", "--yes"}},
    {"add", true, {"b.txt", "--add"}},
};

INSTANTIATE_TEST_SUITE_P(Points, CrashLoop, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace moriven::faults
