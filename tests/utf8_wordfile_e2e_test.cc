// UTF-8 word files through the real program: the same dictionary as the
// Shift_JIS twin, and reports and listings in UTF-8.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string Fixture(const std::string& name) {
  const std::string bytes = ListingFixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// text with every CR LF made LF: how a UTF-8 stream ends its lines.
std::string Lf(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;
       ++at) {
    text.erase(at, 1);
  }
  return text;
}

// mixed.txt in UTF-8 up to its Ctrl-Z; what follows stays Shift_JIS (it
// is never read, so it does not count).
std::string MixedInUtf8() {
  const std::string sjis = Fixture("mixed.txt");
  const std::size_t ctrl_z = sjis.find('\x1A');
  return ToUtf8(sjis.substr(0, ctrl_z)) + sjis.substr(ctrl_z);
}

struct Registered {
  RunResult run;
  std::string dictionary;
};

class Utf8WordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
  }
  // One run in the same directory each time, so that the paths shown match.
  Registered Register(const std::string& words) {
    std::remove(dir_.Path(kDic).c_str());
    dir_.WriteFile("words.txt", words);
    Registered r{RunMoriven({"words.txt"}, opts_), {}};
    r.dictionary = dir_.ReadFile(kDic).value_or("");
    return r;
  }

  TempDir dir_;
  RunOptions opts_;
};

TEST_F(Utf8WordFile, SameDictionaryAsTheShiftJisTwinAndUtf8Reports) {
  const Registered twin = Register(Fixture("mixed.txt"));
  ASSERT_EQ(twin.run.exit_code, 0);
  ASSERT_FALSE(twin.dictionary.empty());
  const std::string utf8 = MixedInUtf8();
  // Without a mark, with one, and with LF line ends only.
  // Standard output and the redirected console: UTF-8 with LF.
  for (const std::string& words : {utf8, kBom + utf8, Lf(utf8)}) {
    const Registered r = Register(words);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.dictionary, twin.dictionary);
    EXPECT_EQ(r.run.out, Lf(ToUtf8(twin.run.out)));
    EXPECT_EQ(r.run.err, Lf(ToUtf8(twin.run.err)));
  }
}

TEST_F(Utf8WordFile, ListingInUtf8FromAFileAndFromAPipe) {
  dir_.WriteFile("words.txt", MixedInUtf8());
  RunResult r = RunMoriven({"words.txt", "/EXTRA"}, opts_);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Lf(ToUtf8(Fixture("mixed.out"))));

  opts_.stdin_bytes = MixedInUtf8();
  RunResult piped = RunMoriven({"/dev/stdin", "/EXTRA"}, opts_);
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ(piped.err, r.err);
}

TEST_F(Utf8WordFile, LineOutsideShiftJisIsRefusedAndTheRestRegisters) {
  const std::string good = "くる\t\"来る\":くる\n";
  const Registered twin = Register(Sjis("くる\t\"来る\":くる\r\n"_sj));
  // Hangul in the word, an emoji in the reading: neither has a Shift_JIS
  // character. Each shows as 〓 in its report.
  const Registered r = Register("いく\t\"行く한\":いく\n" + good +
                                "\xF0\x9F\x98\x80\t\"x\":する\n");
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_EQ(r.dictionary, twin.dictionary);
  EXPECT_EQ(r.run.out, "いく\t\"行く〓\":いく は書式が不正です\n" +
                           Lf(ToUtf8(twin.run.out)) +
                           "〓\t\"x\":する は書式が不正です\n");
}

TEST_F(Utf8WordFile, AStrayByteRefusesItsLineOnlyAndSaysItIsNoUtf8) {
  // mixed.txt in UTF-8 (107 characters of several bytes) after a word in
  // Latin-1 (é is 0xE9), as an editor that pasted it would leave it: still
  // read as UTF-8.
  const Registered twin = Register(MixedInUtf8());
  const Registered r = Register("いく\t\"行\xE9\":いく\r\n" + MixedInUtf8());
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_EQ(r.dictionary, twin.dictionary);
  EXPECT_TRUE(r.run.out.starts_with("いく\t\"行〓\":いく は書式が不正です\n" +
                                    twin.run.out));
  // -v names the line and the byte that is no UTF-8.
  const RunResult verbose = RunMoriven({"words.txt", "-v", "-l"}, opts_);
  EXPECT_NE(
      verbose.err.find("words.txt:1: UTF-8 ではないバイト 0xE9 があります\n"),
      std::string::npos);
}

TEST_F(Utf8WordFile, DecomposedKanaGiveThePrecomposedDictionary) {
  // ぐ as macOS saves it: く followed by U+3099.
  const Registered twin = Register("ぐるぐるする\t\"ぐるぐるする\":する\n");
  const std::string gu = "く\xE3\x82\x99";
  const Registered r = Register(gu + "る" + gu + "るする\t\"" + gu + "る" + gu +
                                "るする\":する\n");
  EXPECT_EQ(r.run.exit_code, 0);
  ASSERT_FALSE(twin.dictionary.empty());
  EXPECT_EQ(r.dictionary, twin.dictionary);
}

TEST_F(Utf8WordFile, TypedKanaInReadingsGiveTheDictionaryOfTheirStandIns) {
  // ゔ as Linux input methods type it, or as う with a combining mark, and
  // ゕ ゖ, in readings of UTF-8 and UTF-16 files; in the word ゔ is refused.
  const std::string twin_words =
      "ヴぁいおりんする\t\"ヴァイオリンする\":する\n"
      "ヵヶする\t\"ヵヶする\":する\n";
  const Registered twin = Register(twin_words);
  ASSERT_FALSE(twin.dictionary.empty());
  const std::string typed =
      "ゔぁいおりんする\t\"ヴァイオリンする\":する\nゕゖする\t\"ヵヶする\":する\n";
  const std::string composed =
      "う\xE3\x82\x99ぁいおりんする\t\"ヴァイオリンする\":する\n"
      "ゕゖする\t\"ヵヶする\":する\n";
  static const struct {
    const char* name;
    std::string words;
  } cases[] = {
      {"UTF-8", typed},
      {"UTF-8, composed", composed},
      {"UTF-16LE", "\xFF\xFE" + Iconv(typed, "UTF-16LE", "UTF-8")},
  };
  for (const auto& c : cases) {
    const Registered r = Register(c.words);
    EXPECT_EQ(r.run.exit_code, 0) << c.name;
    EXPECT_EQ(r.dictionary, twin.dictionary) << c.name;
  }
  // -v says so once; the written form keeps its ゔ, refused as before.
  dir_.WriteFile("words.txt", typed + typed + "いく\t\"ゔ\":いく\n");
  const RunResult verbose = RunMoriven({"words.txt", "-l", "-v"}, opts_);
  EXPECT_NE(
      verbose.err.find("words.txt:5: Shift_JIS にない文字 U+3094 があります\n"),
      std::string::npos)
      << verbose.err;
  const std::string note = "words.txt: 読みの U+3094 を「ヴ」として読みました";
  EXPECT_NE(verbose.err.find(note), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.err.find(note), verbose.err.rfind(note));
}

TEST_F(Utf8WordFile, ShiftJisWordFileKeepsItsBytes) {
  // Shift_JIS bytes that are no UTF-8: the file is read and reported as is.
  dir_.WriteFile("words.txt", Sjis("いく\t\"行く\":いかない\r\n"_sj));
  RunResult r = RunMoriven({"words.txt", "/EXTRA"}, opts_);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Sjis("いく\t\"行く\":いかない は書式が不正です\r\n"_sj));
}

}  // namespace
}  // namespace moriven::e2e
