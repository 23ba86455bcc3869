// A run killed at every point where it changes a file: for k = 1, 2, ...
// the process dies (SIGKILL) at the k-th system call that changes one of
// the dictionary's files (its new file, its lock file, the directory's
// sync), until a run completes. The path then holds the old dictionary (or
// none) or the whole new one, never a third state; and the same run again
// removes what the killed run left beside the path and gives the bytes of
// a run that was never killed.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "faults/fault_util.h"

namespace moriven::faults {
namespace {

// Standard output holds this many bytes before it writes them.
constexpr std::size_t kOutputBuffer = 64 * 1024;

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
    if (s.old_words) {
      ASSERT_EQ(e2e::RunMoriven({s.old_words}, base).exit_code, 0);
      before = dir.ReadFile(kDic);
    }
    ASSERT_EQ(e2e::RunMoriven(s.args, base).exit_code, 0);
    after = *dir.ReadFile(kDic);
    names_after = NamesIn(dir);
  }
  // The run again after the kill: an existing file is replaced without a
  // question (--add and --remove ask none).
  std::vector<std::string> again_args = s.args;
  if (again_args.back() != "--add" && again_args.back() != "--remove") {
    again_args.push_back("--yes");
  }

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
            s.args,
            WithFault(base, {k, "kill", "ENOSPC", true}, dir.Path("fired")));
        const std::optional<std::string> killed = dir.ReadFile(kDic);
        const e2e::RunResult again = e2e::RunMoriven(again_args, base);
        reruns.at(static_cast<std::size_t>(k)) = {
            killed, again.exit_code, dir.ReadFile(kDic), {}};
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
  // Killed before the rename (at each of the new file's writes, its
  // neighbouring blocks written as one) and after it.
  EXPECT_GT(old_kept, 8);
  EXPECT_GE(new_found, 2);
}

// text with dir's path, which differs from run to run, taken out.
std::string WithoutDir(std::string text, const e2e::TempDir& dir) {
  for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;) {
    text.erase(at, dir.path().size());
  }
  return text;
}

// An ending signal at every change: sent from inside the process as the
// k-th change is made. One that comes before the rename over the path (the
// last forms' blocks written, the sync) ends the run by that signal with
// the old dictionary (or none) at the path and nothing beside it; from the
// rename on, the new dictionary is in place, the closing line shown, and
// the run still ends by the signal.
TEST_P(CrashLoop, ASignalAtEveryChangeEndsTheRunByIt) {
  const Scenario& s = GetParam();
  std::optional<std::string> before;
  std::vector<std::string> names_before;
  e2e::RunResult complete;
  std::string after;
  std::vector<std::string> names_after;
  {
    e2e::TempDir dir;
    const e2e::RunOptions base = SplittingRunIn(dir);
    WriteSplitWordFiles(dir);
    if (s.old_words) {
      ASSERT_EQ(e2e::RunMoriven({s.old_words}, base).exit_code, 0);
      before = dir.ReadFile(kDic);
    }
    names_before = NamesIn(dir);
    complete = e2e::RunMoriven(s.args, base);
    ASSERT_EQ(complete.exit_code, 0);
    complete.err = WithoutDir(complete.err, dir);
    after = *dir.ReadFile(kDic);
    names_after = NamesIn(dir);
  }
  const std::vector<PointRun> runs =
      AtEveryPoint([&](long k, const e2e::TempDir& dir) {
        const e2e::RunOptions base = SplittingRunIn(dir);
        WriteSplitWordFiles(dir);
        if (before) dir.WriteFile(kDic, *before);
        e2e::RunOptions opts =
            WithFault(base, {k, "signal", "ENOSPC", true}, dir.Path("fired"));
        opts.env.push_back({"FAULT_SIGNALS", std::to_string(SIGTERM)});
        PointRun run;
        run.result = e2e::RunMoriven(s.args, opts);
        run.result.err = WithoutDir(run.result.err, dir);
        return run;
      });
  bool renamed = false;
  int old_kept = 0;
  for (const PointRun& run : runs) {
    SCOPED_TRACE(std::to_string(run.point) + ": " + run.call);
    ASSERT_FALSE(run.result.timed_out);
    if (!run.fired) {
      EXPECT_EQ(run.result.exit_code, 0);
      continue;
    }
    EXPECT_EQ(run.result.signal, SIGTERM);
    renamed = renamed || (run.call.starts_with("rename ") &&
                          run.call.ends_with("/" + kDic));
    if (renamed) {
      EXPECT_TRUE(run.dictionary == after) << "not the new dictionary";
      EXPECT_EQ(run.names, names_after);
      EXPECT_EQ(run.result.err, complete.err);  // the closing line included
    } else {
      EXPECT_TRUE(run.dictionary == before) << "not the old dictionary";
      EXPECT_EQ(run.names, names_before);
      ++old_kept;
    }
  }
  EXPECT_TRUE(renamed);
  // The new file's writes before the rename, its neighbouring blocks
  // written as one.
  EXPECT_GT(old_kept, 7);
}

const Scenario kScenarios[] = {
    {"new", nullptr, {"words.txt"}},
    {"over_old", "a.txt", {"words.txt", "--yes"}},
    {"add", "a.txt", {"b.txt", "--add"}},
    {"remove", "words.txt", {"a.txt", "--remove"}},
};

INSTANTIATE_TEST_SUITE_P(Points, CrashLoop, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           return std::string(info.param.label);
                         });

// Word-file lines from the start (the splitting file twice) whose reports
// are the fewest that go past the output's buffer: standard output is
// written during the last of them, and first there.
std::string LinesPastTheOutputBuffer(std::size_t* lines_taken) {
  const std::string words = SplittingWordFile() + SplittingWordFile();
  std::vector<std::size_t> ends;
  for (std::size_t at = words.find('\n'); at != std::string::npos;
       at = words.find('\n', at + 1)) {
    ends.push_back(at + 1);
  }
  std::size_t low = 1, high = ends.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (DictionaryModel(words.substr(0, ends[mid - 1])).out().size() >
        kOutputBuffer) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  *lines_taken = low;
  return words.substr(0, ends[low - 1]);
}

// Names left in dir beside the word file, the output and the fired file.
std::vector<std::string> NamesLeft(const e2e::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "words.txt" && name != "out.txt" && name != "fired") {
      names.push_back(name);
    }
  }
  return names;
}

// Signals that arrive in the middle of a run (sent from inside the process
// at its first write to standard output, a file here, when the reports
// fill the output's buffer): the run ends by the first of them after the
// entry being registered, its reports written up to there; the dictionary
// is not put in place, so the path holds what it held (nothing) and
// nothing is left beside it.
TEST(EndingSignals, StopTheRunAfterTheEntryBeingRegistered) {
  const std::string words = SplittingWordFile() + SplittingWordFile();
  const DictionaryModel model(words);
  ASSERT_GT(model.out().size(), kOutputBuffer);
  e2e::TempDir dir;
  e2e::RunOptions base = SplittingRunIn(dir);
  base.stdout_file = dir.Path("out.txt");
  const std::string fired = dir.Path("fired");
  Fault at_first_output;
  at_first_output.write_at = 1;
  at_first_output.action = "signal";
  const auto run = [&](const std::string& word_file,
                       const std::string& signals) {
    dir.WriteFile("words.txt", word_file);
    dir.WriteFile("out.txt", "");  // standard output is opened, not made
    std::filesystem::remove(fired);
    e2e::RunOptions opts = WithFault(base, at_first_output, fired);
    opts.env.push_back({"FAULT_NAME", "out.txt"});
    opts.env.push_back({"FAULT_SIGNALS", signals});
    const e2e::RunResult r = e2e::RunMoriven({"words.txt"}, opts);
    EXPECT_TRUE(dir.Exists("fired"));
    EXPECT_EQ(NamesLeft(dir), std::vector<std::string>{});
    return r;
  };
  const struct {
    std::string signals;
    int ended_by;
  } cases[] = {
      {std::to_string(SIGTERM), SIGTERM},
      {std::to_string(SIGHUP), SIGHUP},
      {std::to_string(SIGQUIT), SIGQUIT},
      {std::to_string(SIGTERM) + "," + std::to_string(SIGINT), SIGTERM},
      {std::to_string(SIGINT) + "," + std::to_string(SIGTERM), SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signals);
    const e2e::RunResult r = run(words, c.signals);
    EXPECT_EQ(r.signal, c.ended_by);
    const std::string out = *dir.ReadFile("out.txt");
    EXPECT_GT(out.size(), kOutputBuffer);  // the entry's reports are all out
    EXPECT_LT(out.size(), model.out().size());  // stopped before the end
    EXPECT_TRUE(model.out().starts_with(out));
    EXPECT_TRUE(out.ends_with("\r\n"));
  }

  // During the last entry of a file that Ctrl-Z ends: nothing more is
  // read, and the run still ends by the signal, with all its reports.
  std::size_t lines = 0;
  const std::string last = LinesPastTheOutputBuffer(&lines);
  SCOPED_TRACE(lines);
  const DictionaryModel last_model(last);
  const e2e::RunResult r = run(last + "\x1A", std::to_string(SIGTERM));
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(dir.ReadFile("out.txt"), last_model.out());
}

}  // namespace
}  // namespace moriven::faults
