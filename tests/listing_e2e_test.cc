// The listing mode ("/EXTRA") of the real program, byte for byte.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/listing/" + name,
      std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Console(std::string_view closing) {
  return Banner() + std::string(closing);
}

// mixed.txt mixes accepted entries of every kind (kanji, named, split, the
// bare verb) with refused lines, comments, empty lines, CR, LF and CR LF
// line ends, and a Ctrl-Z after which nothing is read. verbs.txt holds
// the verbs that mixed.txt writes in kana only or not at all, so that
// between them the listings hold every row of the four tables. Each .out
// is the listing with the reports in word-file order.
TEST(ListingEndToEndTest, GoldenWordFiles) {
  for (const std::string name : {"mixed", "verbs"}) {
    e2e::TempDir dir;
    dir.WriteFile("words.txt", Fixture(name + ".txt"));
    e2e::RunOptions options;
    options.cwd = dir.path();
    options.tmp = dir.path() + "/";
    e2e::RunResult r =
        e2e::RunMoriven({"words.txt", "/extra", "/EXTRA"}, options);
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, Fixture(name + ".out")) << name;
    EXPECT_EQ(r.err, Console("終了しました\r\n"_sj)) << name;
    EXPECT_FALSE(dir.Exists("KOV$$$.DIC")) << name;
  }
}

TEST(ListingEndToEndTest, FailedWriteOnStandardOutputIsARunTimeError) {
  e2e::TempDir dir;
  dir.WriteFile("words.txt", Fixture("mixed.txt"));
  e2e::RunOptions options;
  options.cwd = dir.path();
  // Standard output on a full device: every write on it fails.
  e2e::RunResult r =
      e2e::RunProgram("/bin/sh",
                      {"-c", std::string("exec '") + MORIVEN_BINARY +
                                 "' words.txt /EXTRA >/dev/full"},
                      options);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err.substr(0, Console("").size()), Console(""));
  EXPECT_NE(r.err.find("Runtime Error 0101 at "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace moriven
