// A failing call at every point of a run that writes a dictionary: for
// k = 1, 2, ... the k-th system call that changes one of the dictionary's
// files (the new file beside it, its lock file, the directory's sync)
// fails, until a run completes. Whatever fails, the path holds the old
// dictionary (or none) afterwards, and nothing is left beside it; the run
// ends with the message of what failed: a creation with "### ファイルが
// 作成できません", the empty dictionary's writes with run-time error 101,
// every later write, sync or rename with "### ファイルの書きこみに失敗しま
// した" after all forms were reported. Only two points are past the
// commit: a failed sync of the directory (the new dictionary is at the
// path, and the run says the write failed) and the lock file's removal
// (the run is whole; the lock file stays and is used again).
#include <errno.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "e2e_util.h"
#include "faults/fault_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::faults {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// The bytes before and after a whole run of the scenario, and its reports.
struct WholeRun {
  std::optional<std::string> before;
  std::string after;
  std::string out;
  std::vector<std::string> names;
};

e2e::RunOptions Prepare(const Scenario& s, const e2e::TempDir& dir,
                        const std::optional<std::string>& before) {
  e2e::RunOptions base = SplittingRunIn(dir);
  WriteSplitWordFiles(dir);
  if (s.old_words && before) dir.WriteFile(kDic, *before, 0640);
  return base;
}

WholeRun RunWhole(const Scenario& s) {
  e2e::TempDir dir;
  WholeRun whole;
  e2e::RunOptions base = Prepare(s, dir, std::nullopt);
  if (s.old_words) {
    EXPECT_EQ(e2e::RunMoriven({s.old_words}, base).exit_code, 0);
    whole.before = dir.ReadFile(kDic);
  }
  const e2e::RunResult r = e2e::RunMoriven(s.args, base);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  whole.after = *dir.ReadFile(kDic);
  whole.out = r.out;
  whole.names = NamesIn(dir);
  return whole;
}

class WriteFailure
    : public ::testing::TestWithParam<std::tuple<Scenario, const char*>> {};

TEST_P(WriteFailure, EveryPointLeavesTheOldDictionary) {
  const Scenario& s = std::get<0>(GetParam());
  const char* error = std::get<1>(GetParam());
  const WholeRun whole = RunWhole(s);
  const std::string write_failed =
      "\r\n" + std::string("### ファイルの書きこみに失敗しました"_sj) + "\r\n";
  const std::string cannot_create =
      std::string("### ファイルが作成できません"_sj) + "\r\n\r\n" + UsageLine();
  std::vector<std::string> names_before = whole.names;
  if (!whole.before) std::erase(names_before, kDic);

  const std::vector<PointRun> runs = AtEveryPoint([&](long k,
                                                      const e2e::TempDir& dir) {
    const e2e::RunOptions base = Prepare(s, dir, whole.before);
    PointRun run;
    run.result = e2e::RunMoriven(
        s.args, WithFault(base, {k, "fail", error, true}, dir.Path("fired")));
    return run;
  });
  int write_failures = 0;
  for (const PointRun& run : runs) {
    const e2e::RunResult& r = run.result;
    SCOPED_TRACE(std::to_string(run.point) + ": " + run.call);
    ASSERT_FALSE(r.timed_out);
    if (!run.fired) {  // fewer points than k: the run is whole
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(run.dictionary == whole.after);
      EXPECT_EQ(run.names, whole.names);
      continue;
    }
    const bool at_lock = run.call.ends_with(".lock");
    const bool at_directory = run.call.find(kDic) == std::string::npos;
    if (run.call.starts_with("unlink") && at_lock) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_TRUE(run.dictionary == whole.after);
      EXPECT_TRUE(r.out == whole.out);
      continue;
    }
    if (at_directory) {  // the directory's sync, after the rename
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, EndsWith(write_failed));
      EXPECT_TRUE(run.dictionary == whole.after);
      continue;
    }
    EXPECT_TRUE(run.dictionary == whole.before) << r.err;
    EXPECT_EQ(run.names, names_before);
    if (run.call.starts_with("create") || at_lock ||
        run.call.starts_with("fchmod")) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, HasSubstr(cannot_create));
      EXPECT_TRUE(r.out.empty());
    } else if (r.exit_code == 101) {  // the empty dictionary's writes
      EXPECT_THAT(r.err, HasSubstr("Runtime Error 0101 at 0004:010"));
      EXPECT_TRUE(r.out.empty());
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, EndsWith(write_failed));
      // The copy of the old file fails before any form; a later write
      // after every form was reported.
      EXPECT_TRUE(r.out.empty() || r.out == whole.out);
      ++write_failures;
    }
  }
  // The new file's header, its data blocks (neighbours in the file written
  // as one), its sync and the rename; a removal's copy, the blocks it
  // changes, the sync and the rename.
  EXPECT_GE(write_failures, s.args.back() == "--remove" ? 7 : 4);
}

// Where the system cannot copy within the file system (two file systems,
// EXDEV; one that cannot, EINVAL) the old dictionary is copied by reads
// and writes: the run ends as it would have, with the same bytes, the copy
// exactly the old file's length.
TEST(CopyFallback, ACopyTheSystemRefusesIsReadAndWritten) {
  static const Scenario kCopying[] = {
      {"add", "a.txt", {"b.txt", "--add"}},
      {"remove", "words.txt", {"a.txt", "--remove"}},
  };
  for (const Scenario& s : kCopying) {
    const WholeRun whole = RunWhole(s);
    for (const int error : {EXDEV, EINVAL}) {
      SCOPED_TRACE(std::string(s.label) + " errno " + std::to_string(error));
      bool copy_refused = false;
      // The copy is among the first changes of the new file.
      for (long k = 1; k <= 16 && !copy_refused; ++k) {
        e2e::TempDir dir;
        const e2e::RunOptions base = Prepare(s, dir, whole.before);
        const e2e::RunResult r = e2e::RunMoriven(
            s.args, WithFault(base, {k, "fail", std::to_string(error), true},
                              dir.Path("fired")));
        const std::optional<std::string> fired = dir.ReadFile("fired");
        if (!fired || !fired->starts_with("copy_file_range")) continue;
        copy_refused = true;
        std::filesystem::remove(dir.Path("fired"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out == whole.out);
        EXPECT_TRUE(dir.ReadFile(kDic) == whole.after);  // no bytes shown
        EXPECT_EQ(NamesIn(dir), whole.names);
      }
      EXPECT_TRUE(copy_refused) << "no copy_file_range among the changes";
    }
  }
}

const Scenario kScenarios[] = {
    {"new", nullptr, {"words.txt"}},
    {"over_old", "a.txt", {"words.txt", "--yes"}},
    {"add", "a.txt", {"b.txt", "--add"}},
    {"remove", "words.txt", {"a.txt", "--remove"}},
};

INSTANTIATE_TEST_SUITE_P(Points, WriteFailure,
                         ::testing::Combine(::testing::ValuesIn(kScenarios),
                                            ::testing::Values("ENOSPC", "EIO")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  "_" + std::get<1>(info.param);
                         });

}  // namespace
}  // namespace moriven::faults
