// A listing of several pieces of standard output (a listing to a file or
// pipe goes out in pieces of a mebibyte): every byte in order to a pipe, to
// a file and to a descriptor shared with the console, where the closing
// line comes after the whole listing.
#include <string>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr int kRepeats = 5000;  // some four and a half mebibytes

class ListingInPieces : public ::testing::Test {
 protected:
  ListingInPieces() {
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
  }

  e2e::TempDir dir_;
  e2e::RunOptions opts_;
};

TEST_F(ListingInPieces, ManyPiecesArriveWholeAndInOrder) {
  // An accepted entry and a refused line: the listing and a report.
  const std::string pair = std::string(
      "もっていく\t\"持って行く\":いく\r\n"
      "もっていく\t\"持って行く\"いく\r\n"_sj);
  dir_.WriteFile("words.txt", pair);
  const e2e::RunResult once = e2e::RunMoriven({"words.txt", "/EXTRA"}, opts_);
  ASSERT_EQ(once.exit_code, 0);
  ASSERT_FALSE(once.out.empty());

  std::string words, listing;
  for (int i = 0; i < kRepeats; ++i) {
    words += pair;
    listing += once.out;
  }
  dir_.WriteFile("words.txt", words);

  const e2e::RunResult piped = e2e::RunMoriven({"words.txt", "/EXTRA"}, opts_);
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_TRUE(piped.out == listing) << "listing differs, " << piped.out.size()
                                    << " bytes of " << listing.size();
  EXPECT_EQ(piped.err, once.err);

  dir_.WriteFile("out.txt", "");
  e2e::RunOptions to_file = opts_;
  to_file.stdout_file = dir_.Path("out.txt");
  const e2e::RunResult filed =
      e2e::RunMoriven({"words.txt", "/EXTRA"}, to_file);
  EXPECT_EQ(filed.exit_code, 0);
  EXPECT_TRUE(dir_.ReadFile("out.txt").value_or("") == listing)
      << "file differs";

  e2e::RunOptions merged = opts_;
  merged.merge_stdout = true;
  const e2e::RunResult shared =
      e2e::RunMoriven({"words.txt", "/EXTRA"}, merged);
  EXPECT_EQ(shared.exit_code, 0);
  const std::string closing("終了しました\r\n"_sj);
  const std::string banner =
      once.err.substr(0, once.err.size() - closing.size());
  EXPECT_TRUE(shared.err == banner + listing + closing)
      << "console and listing out of order";
}

}  // namespace
}  // namespace moriven
