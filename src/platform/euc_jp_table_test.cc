// One EUC-JP on every system: the codes where the systems' own converters
// disagree convert as the table says, on Linux (where the C library gives
// these answers itself) and on Windows (where the table stands in front of
// the system); the codes they agree on convert as before around them.
#include "platform/euc_jp_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/charset.h"
#include "text/sjis_literal.h"

namespace moriven::platform {
namespace {

constexpr std::string_view kRefused = "〓"_sj;

// EUC-JP bytes in Shift_JIS, a code without a character as "〓".
std::string ShiftJisOf(const std::string& euc_jp) {
  auto converter = Converter::Open(kShiftJisCharset, kEucJpCharset, kRefused);
  std::string out;
  converter->Convert(euc_jp, &out);
  converter->Finish(&out);
  return out;
}

// The bytes of a code, 0x8FA2B7 as 0x8F 0xA2 0xB7.
std::string BytesOf(std::uint32_t code) {
  std::string bytes;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>(code >> shift);
    if (!bytes.empty() || byte != 0) bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string Label(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

TEST(EucJp, EveryEntryOfTheTableIsWhatThisSystemGives) {
  std::size_t three_byte_codes = 0;
  for (const EucJpEncoding& entry : EucJpEncodings()) {
    const std::string expected(entry.bytes.value_or(kRefused));
    // A range's second code is in its second row.
    const std::uint32_t second =
        entry.first == entry.last ? entry.first : entry.first + 0x101;
    for (std::uint32_t code : {entry.first, second, entry.last}) {
      EXPECT_EQ(FindEucJpEncoding(code), &entry) << Label(code);
      const std::string euc_jp = BytesOf(code);
      EXPECT_EQ(ShiftJisOf(euc_jp), expected) << Label(code);
      // Among characters both systems take, whole and beside a refused
      // one (the conversion then goes character by character).
      EXPECT_EQ(ShiftJisOf("\xA4\xA2" + euc_jp + "a\xA4\xA4"),
                std::string("あ"_sj) + expected + std::string("aい"_sj))
          << Label(code);
      EXPECT_EQ(ShiftJisOf("\xF5\xA1" + euc_jp),
                std::string(kRefused) + expected)
          << Label(code);
    }
    if (entry.first > 0xFFFF) three_byte_codes += entry.last - entry.first + 1;
  }
  EXPECT_EQ(three_byte_codes, 281u);
}

TEST(EucJp, CodesTheSystemsAgreeOnAreNotInTheTable) {
  static const struct {
    std::uint32_t code;
    std::string_view bytes;
  } cases[] = {
      {'a', "a"},           {0x5C, "\x5C"},       {0x7E, "\x7E"},
      {0xA1C1, "\x81\x60"},                    // the wave dash of JIS X 0208
      {0xA4A2, "あ"_sj},    {0x8EB1, "\xB1"},  // half-width ｱ
      {0xF4A6, "\xEA\xA4"},                    // the last row of JIS X 0208
      {0xF4A7, kRefused},                      // after it
      {0x8FA2B6, kRefused},  // JIS X 0212 without a code page 932 code
      {0x8FA2B8, kRefused}, {0x8FF3F3, kRefused}, {0xFF, kRefused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindEucJpEncoding(c.code), nullptr) << Label(c.code);
    EXPECT_EQ(ShiftJisOf(BytesOf(c.code)), std::string(c.bytes))
        << Label(c.code);
  }
  EXPECT_EQ(FindEucJpEncoding(0xF5A0), nullptr);
  EXPECT_EQ(FindEucJpEncoding(0xFEFF), nullptr);
  EXPECT_NE(FindEucJpEncoding(0xFEFE), nullptr);
}

}  // namespace
}  // namespace moriven::platform
