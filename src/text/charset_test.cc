#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

std::string S(std::string_view sj) { return std::string(sj); }

TEST(Utf8Scan, TellsUtf8TextFromShiftJisAndAscii) {
  static const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", false},
      {"plain ascii\r\n", false},  // no character of several bytes
      {"もっていく\t\"持って行く\":いく\n", true},
      {"\xC3\xA9", true},
      {S("もっていく"_sj), false},
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE3\x81", false},          // cut at the end
      {"\x80", false},              // stray continuation
      {"\xE3\x81" "a", false},      // cut in the middle
  };
  for (const auto& c : cases) {
    Utf8Scan scan;
    scan.Feed(c.bytes);
    EXPECT_EQ(scan.IsUtf8Text(), c.utf8) << c.bytes;
  }
}

TEST(Utf8Scan, SequencesMayStraddlePieces) {
  const std::string text = "行く";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Scan scan;
    scan.Feed(text.substr(0, cut));
    scan.Feed(text.substr(cut));
    EXPECT_TRUE(scan.IsUtf8Text()) << cut;
  }
}

TEST(CharsetNames, ShiftJisAndUtf8Spellings) {
  for (std::string_view name :
       {"SHIFT_JIS", "Shift-JIS", "sjis", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
    EXPECT_TRUE(IsShiftJisName(name)) << name;
  }
  for (std::string_view name : {"UTF-8", "EUC-JP", "ISO-8859-1", ""}) {
    EXPECT_FALSE(IsShiftJisName(name)) << name;
  }
  EXPECT_TRUE(IsUtf8Name("utf8"));
  EXPECT_FALSE(IsUtf8Name("UTF-16"));
}

}  // namespace
}  // namespace moriven
