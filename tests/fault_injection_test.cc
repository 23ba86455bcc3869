// A failing write at every write point of a registration run: for k = 1,
// 2, ... the k-th write to the dictionary fails, until a run completes.
// The two writes of the empty dictionary end the run with a run-time
// error; a failed block write ends it with its message, and the file keeps
// exactly the forms reported before the failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dictionary/checker.h"
#include "e2e_util.h"
#include "faults/fault_util.h"
#include "text/sjis_literal.h"

namespace moriven::faults {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

const DictionaryModel& Model() {
  static const DictionaryModel model(SplittingWordFile());
  return model;
}

struct ErrorCase {
  const char* error;
  int create_error_number;  // run-time error of a failed empty dictionary
  std::string create_error_text;
};

// The case as test listings show it.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.error << ", run-time error " << c.create_error_text;
}

class WriteFailure : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WriteFailure, EveryWritePointKeepsWhatWasReported) {
  const ErrorCase& c = GetParam();
  const DictionaryModel& model = Model();
  const std::string write_failed =
      "\r\n" + std::string("### ファイルの書きこみに失敗しました"_sj) + "\r\n";
  e2e::TempDir dir;
  const e2e::RunOptions base = SplittingRunIn(dir);
  const std::string fired = dir.Path("fired");

  int unreached_runs = 0;
  long k = 1;
  for (;; ++k) {
    e2e::RunResult r = RunWithFaultFromScratch(dir, base, {k, "fail", c.error}, fired);
    ASSERT_FALSE(r.timed_out) << k;
    if (!dir.Exists("fired")) {  // fewer than k writes: the run is whole
      EXPECT_EQ(r.exit_code, 0) << k;
      EXPECT_EQ(r.out, model.out()) << k;
      EXPECT_EQ(dir.ReadFile(kDic), model.final_file()) << k;
      break;
    }
    if (k <= 2) {  // the header block, then the empty data block
      EXPECT_EQ(r.exit_code, c.create_error_number) << k;
      EXPECT_THAT(r.err, EndsWith("Runtime Error " + c.create_error_text +
                                  " at 0004:010" + std::to_string(k) + "\r\n"))
          << k;
      EXPECT_EQ(r.out, "") << k;
      continue;
    }
    ASSERT_EQ(r.exit_code, 1) << k << "\n" << r.err;
    ASSERT_THAT(r.err, EndsWith(write_failed)) << k;
    ASSERT_THAT(model.out(), StartsWith(r.out)) << k;
    const std::string file = *dir.ReadFile(kDic);
    const CheckReport check = CheckDictionary(dir.Path(kDic));
    ASSERT_NE(check.status(), CheckStatus::kDamaged) << k << ": " << check;
    if (check.status() == CheckStatus::kUnusedSpace) ++unreached_runs;
    const std::size_t m = model.FormsReported(r.out.size());
    ASSERT_EQ(ChainContent(file), model.ContentAfter(m))
        << k << ": " << m << " forms reported";
  }
  // The loop went through every registration and block split: the file
  // ends with 17 data blocks, each new one written ahead of the link that
  // names it, so some failures leave a counted block no link reaches.
  EXPECT_GT(k, static_cast<long>(model.steps().size()));
  EXPECT_GT(unreached_runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Errors, WriteFailure,
                         ::testing::Values(ErrorCase{"ENOSPC", 101, "0101"},
                                           ErrorCase{"EIO", 101, "0101"}),
                         [](const auto& info) {
                           return std::string(info.param.error);
                         });

}  // namespace
}  // namespace moriven::faults
