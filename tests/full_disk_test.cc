// Full disks: standard output that takes nothing (/dev/full) or stops at a
// file size limit ends the run with run-time error 101 in both modes, and
// no dictionary is left where there was none; a dictionary that meets the
// limit ends the run with the write failure after every form was
// reported, and the path keeps the old dictionary, or none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "e2e_util.h"
#include "faults/fault_util.h"
#include "text/sjis_literal.h"

namespace moriven::faults {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::size_t kBlock = 2048;
const std::string kStdoutFailed = "Runtime Error 0101 at 0005:0001\r\n";

// Refused lines in front of the word file: their reports fill the standard
// output buffer before the registration is half done, so that it is
// written out, and fails, in the middle of the run.
std::string WithRefusedLinesFirst() {
  std::string words;
  for (int i = 0; i < 1500; ++i) {
    words += std::string("あ"_sj) + "\t" + std::to_string(i) + "\r\n";
  }
  return words + SplittingWordFile();
}

class FullDisk : public ::testing::Test {
 protected:
  FullDisk() {
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
    opts_.stdin_kind = e2e::Stdin::kDevNull;
  }

  // Nothing of the run's dictionary is at the path or beside it.
  void ExpectNoDictionary() {
    EXPECT_FALSE(dir_.Exists(kDic));
    EXPECT_FALSE(dir_.Exists(kDic + ".new"));
    EXPECT_FALSE(dir_.Exists(kDic + ".lock"));
  }

  void ExpectLimitsWithinNewBlocks(std::size_t within);

  e2e::TempDir dir_;
  e2e::RunOptions opts_;
};

TEST_F(FullDisk, StandardOutputOnDevFull) {
  const std::string words = WithRefusedLinesFirst();
  const DictionaryModel model(words);
  dir_.WriteFile("words.txt", words);
  opts_.stdout_file = "/dev/full";
  for (bool extra : {false, true}) {
    std::filesystem::remove(dir_.Path(kDic));
    std::vector<std::string> args{"words.txt"};
    if (extra) args.push_back("/EXTRA");
    e2e::RunResult r = e2e::RunMoriven(args, opts_);
    EXPECT_EQ(r.exit_code, 101) << extra;
    EXPECT_THAT(r.err, EndsWith(kStdoutFailed)) << extra;
    EXPECT_THAT(r.err, Not(HasSubstr(std::string("を作成しました"_sj))));
    EXPECT_THAT(r.err, Not(HasSubstr(std::string("終了しました"_sj))));
    ExpectNoDictionary();
  }
}

TEST_F(FullDisk, StandardOutputAtAFileSizeLimit) {
  const std::string words = WithRefusedLinesFirst();
  const DictionaryModel model(words);
  dir_.WriteFile("words.txt", words);
  // Above the whole dictionary, below the first piece of standard output.
  const std::size_t limit = 48000;
  ASSERT_LT(model.final_file().size(), limit);
  opts_.stdout_file = dir_.Path("out.txt");
  opts_.file_size_limit = limit;
  for (bool extra : {false, true}) {
    std::filesystem::remove(dir_.Path(kDic));
    dir_.WriteFile("out.txt", "");
    std::vector<std::string> args{"words.txt"};
    if (extra) args.push_back("/EXTRA");
    e2e::RunResult r = e2e::RunMoriven(args, opts_);
    EXPECT_EQ(r.exit_code, 101) << extra;
    EXPECT_THAT(r.err, EndsWith(kStdoutFailed)) << extra;
    const std::string out = *dir_.ReadFile("out.txt");
    EXPECT_EQ(out.size(), limit) << extra;
    if (!extra) {
      EXPECT_THAT(model.out(), StartsWith(out));
    }
    ExpectNoDictionary();
  }
}

// Runs with the file size limit at `within` bytes into each block of the
// new dictionary in turn, with no dictionary before and over an old one of
// three blocks: each ends with the write failure after every form was
// reported, and the path keeps what it held.
void FullDisk::ExpectLimitsWithinNewBlocks(std::size_t within) {
  const DictionaryModel model(SplittingWordFile());
  dir_.WriteFile("words.txt", SplittingWordFile());
  const std::string write_failed =
      "\r\n" + std::string("### ファイルの書きこみに失敗しました"_sj) + "\r\n";
  const std::string old(3 * kBlock, '\0');
  const std::size_t blocks = model.final_file().size() / kBlock;
  for (bool over_old : {false, true}) {
    for (std::size_t n = 4; n < blocks; ++n) {
      std::filesystem::remove(dir_.Path(kDic));
      if (over_old) dir_.WriteFile(kDic, old);
      opts_.file_size_limit = n * kBlock + within;
      e2e::RunResult r = e2e::RunMoriven({"words.txt", "--yes"}, opts_);
      SCOPED_TRACE("limit " + std::to_string(n * kBlock + within) +
                   (over_old ? " over an old file" : ""));
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, EndsWith(write_failed));
      EXPECT_TRUE(r.out == model.out());
      if (over_old) {
        EXPECT_TRUE(dir_.ReadFile(kDic) == old);
      } else {
        EXPECT_FALSE(dir_.Exists(kDic));
      }
      EXPECT_FALSE(dir_.Exists(kDic + ".new"));
      EXPECT_FALSE(dir_.Exists(kDic + ".lock"));
    }
  }
}

TEST_F(FullDisk, DictionaryFullAtTheStartOfABlock) {
  ExpectLimitsWithinNewBlocks(0);
}

TEST_F(FullDisk, DictionaryFullWithinABlock) {
  ExpectLimitsWithinNewBlocks(1000);
}

}  // namespace
}  // namespace moriven::faults
