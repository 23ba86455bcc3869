/*
 * Compares the program's own Shift_JIS bytes with the platform converter's. Two tests turn a code
 * point into UTF-8 with Utf8Of, convert it through SystemSjis and match the result against a table
 * entry or a computed code. The last test needs no converter: it holds whole literals against
 * fixed bytes.
 */
#include "text/sjis_literal.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/charset.h"
#include "text/charset.h"

namespace moriven {
namespace {

// The system converter's code page 932 for one UTF-8 character; empty
// when it has none.
std::string SystemSjis(const std::string& utf8) {
  std::unique_ptr<platform::Converter> converter =
      platform::Converter::Open(kShiftJisCharset, kUtf8Charset, "");
  // EXPECT_NE records a failure but lets the function run on, so null is tested again before use.
  EXPECT_NE(converter, nullptr);
  if (converter == nullptr) return {};
  std::string out;
  std::vector<platform::Replacement> replaced;
  converter->Convert(utf8, &out, &replaced);
  converter->Finish(&out, &replaced);
  return replaced.empty() ? out : std::string();
}

// Good for U+0080 to U+FFFF only, as two or three bytes: U+3042 gives E3 81 82.
std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

TEST(SjisLiteral, TableAgreesWithTheSystemConverter) {
  for (const SjisPair& p : kSjisPairs) {
    std::string expected;
    expected += static_cast<char>(p.sjis >> 8);
    expected += static_cast<char>(p.sjis & 0xFF);
    EXPECT_EQ(SystemSjis(Utf8Of(p.code_point)), expected)
        << "U+" << std::hex << static_cast<unsigned>(p.code_point);
  }
}

TEST(SjisLiteral, ArithmeticRangesAgreeWithTheCLibrary) {
  const struct {
    char32_t first, last;
  } ranges[] = {{0x3041, 0x3093}, {0x30A1, 0x30F6}, {0xFF61, 0xFF9F},
                {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}};
  for (const auto& r : ranges) {
    for (char32_t cp = r.first; cp <= r.last; ++cp) {
      unsigned sjis = sjis_internal::ToSjis(cp);
      std::string expected;
      // Half-width katakana have one-byte codes, so a high byte is added only when there is one.
      if (sjis > 0xFF) expected += static_cast<char>(sjis >> 8);
      expected += static_cast<char>(sjis & 0xFF);
      EXPECT_EQ(SystemSjis(Utf8Of(cp)), expected)
          << "U+" << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(SjisLiteral, ConvertsMixedText) {
  EXPECT_EQ("持って行く"_sj, "\x8E\x9D\x82\xC1\x82\xC4\x8D\x73\x82\xAD");
  EXPECT_EQ("a ﾒ０"_sj, "a \xD2\x82\x4F");
  // The trail byte steps from 7E to 80 between ミ and ム, passing over 7F.
  EXPECT_EQ("ヴヶミム"_sj, "\x83\x94\x83\x96\x83\x7E\x83\x80");
}

}  // namespace
}  // namespace moriven
