#include "text/sjis_literal.h"

#include <iconv.h>

#include <string>

#include "gtest/gtest.h"

namespace moriven {
namespace {

// The C library's conversion of one UTF-8 character to code page 932.
std::string IconvSjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char out[8];
  char* in_p = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_p = out;
  size_t out_left = sizeof(out);
  size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  return std::string(out, out_p);
}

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

TEST(SjisLiteral, TableAgreesWithTheCLibrary) {
  for (const SjisPair& p : kSjisPairs) {
    std::string expected;
    expected += static_cast<char>(p.sjis >> 8);
    expected += static_cast<char>(p.sjis & 0xFF);
    EXPECT_EQ(IconvSjis(Utf8Of(p.code_point)), expected)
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
      if (sjis > 0xFF) expected += static_cast<char>(sjis >> 8);
      expected += static_cast<char>(sjis & 0xFF);
      EXPECT_EQ(IconvSjis(Utf8Of(cp)), expected)
          << "U+" << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(SjisLiteral, ConvertsMixedText) {
  EXPECT_EQ("持って行く"_sj, "\x8E\x9D\x82\xC1\x82\xC4\x8D\x73\x82\xAD");
  EXPECT_EQ("a ﾒ０"_sj, "a \xD2\x82\x4F");
  EXPECT_EQ("ヴヶミム"_sj, "\x83\x94\x83\x96\x83\x7E\x83\x80");
}

}  // namespace
}  // namespace moriven
