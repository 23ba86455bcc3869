/*
 * Checks the reading code table and the conversions built on it, in both directions. The table
 * itself is first compared with literal characters and with its expected structure; later tests
 * then use it as the reference for CharToCode and for the round trip from code to text and back.
 * The katakana conversions, which do not use the table, are tested last. Expected text is written
 * as _sj literals and expected readings as lists of code numbers.
 */
#include "text/reading_code.h"

#include <cstdint>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

// The full-width space, the one character that stands at more than one code.
constexpr std::uint16_t kSpace = 0x8140;

// Splits an entry into its two bytes, lead byte first, so that it compares equal to an _sj
// literal. The code must be in 0x20-0xFF, since it is turned into a table index without a check.
std::string EntryText(int code) {
  std::uint16_t e = kReadingCodeTable[code - kFirstReadingCode];
  return {static_cast<char>(e >> 8), static_cast<char>(e & 0xFF)};
}

// Takes ints so that codes above 0x7F can be listed in braces; as char they would be a narrowing
// error where char is signed.
std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The rows take the ends of the runs of digits, letters and kana, where a character missing from
// or added to a table row would shift the codes after it.
TEST(ReadingCode, TableEntries) {
  const struct {
    int code;
    std::string_view ch;
  } cases[] = {
      {0x20, "　"_sj}, {0x21, "！"_sj}, {0x22, "”"_sj},  {0x2F, "／"_sj},
      {0x30, "０"_sj}, {0x39, "９"_sj}, {0x3A, "："_sj}, {0x40, "＠"_sj},
      {0x41, "Ａ"_sj}, {0x5A, "Ｚ"_sj}, {0x5C, "￥"_sj}, {0x60, "‘"_sj},
      {0x61, "ａ"_sj}, {0x7A, "ｚ"_sj}, {0x7E, "￣"_sj}, {0x7F, "　"_sj},
      {0xA0, "　"_sj}, {0xA1, "。"_sj}, {0xA2, "「"_sj}, {0xA3, "」"_sj},
      {0xA4, "、"_sj}, {0xA5, "・"_sj}, {0xA6, "ー"_sj}, {0xA7, "ぁ"_sj},
      {0xAA, "い"_sj}, {0xF9, "ん"_sj}, {0xFA, "ヴ"_sj}, {0xFB, "ヵ"_sj},
      {0xFC, "ヶ"_sj}, {0xFD, "゛"_sj}, {0xFE, "゜"_sj}, {0xFF, "　"_sj},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryText(c.code), c.ch) << std::hex << c.code;
  }
}

// The space stands at 0x20, at 0x7F-0xA0 and at 0xFF, which makes 1 + 34 + 1 = 36 entries. The
// other 188 of the 224 are distinct, so with the space there are 189 characters.
TEST(ReadingCode, OnlyTheSpaceRepeatsAndHiraganaRunInOrder) {
  std::map<std::uint16_t, int> seen;
  for (std::uint16_t e : kReadingCodeTable) ++seen[e];
  EXPECT_EQ(seen.size(), 189u);
  // This comes after the size check because operator[] would add a missing key to the map.
  EXPECT_EQ(seen[kSpace], 36);
  // Hiragana trail bytes lie 8 below their codes: 0xA7 gives 0x829F and 0xF9 gives 0x82F1. A gap
  // or swap in the run would break this.
  for (int code = 0xA7; code <= 0xF9; ++code) {
    EXPECT_EQ(kReadingCodeTable[code - kFirstReadingCode], 0x8200 + code - 8)
        << std::hex << code;
  }
}

// The arithmetic must give the first matching entry for every character.
TEST(ReadingCode, CharToCodeAgreesWithTableSearchForEveryPair) {
  int with_code = 0;
  for (int lead = 0; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      std::uint8_t expected = 0;
      // The search goes up from the lowest code and stops at the first hit, so the space (0x8140)
      // is expected to give 0x20 and not one of its later codes.
      for (int i = 0; i < kReadingCodeCount; ++i) {
        if (kReadingCodeTable[i] == (lead << 8 | trail)) {
          expected = static_cast<std::uint8_t>(kFirstReadingCode + i);
          break;
        }
      }
      // The array has no terminator and either byte may be 0, so the length is passed explicitly
      // below.
      const char ch[] = {static_cast<char>(lead), static_cast<char>(trail)};
      // A fatal check, so a broken look-up stops at the first wrong pair instead of reporting up
      // to 65536 of them.
      ASSERT_EQ(CharToCode({ch, 2}), expected)
          << std::hex << lead << " " << trail;
      if (expected != 0) ++with_code;
    }
  }
  // Equals the number of distinct characters in the table, so every one of them was reached by
  // some pair.
  EXPECT_EQ(with_code, 189);
}

// Only a length of exactly two bytes can have a code. Two characters together give 0, not the code
// of the first.
TEST(ReadingCode, CharToCodeOfOtherLengthsIsZero) {
  EXPECT_EQ(CharToCode(""), 0);
  EXPECT_EQ(CharToCode("a"), 0);
  EXPECT_EQ(CharToCode("ｱ"_sj), 0);
  EXPECT_EQ(CharToCode("\x82"), 0);
  EXPECT_EQ(CharToCode("いく"_sj), 0);
}

// The failing rows take different paths. Katakana ア shares the lead byte 0x83 with the coded ヴ but
// has no code itself; the lead byte of a kanji lies outside the coded ones; the last three rows
// have an odd byte length and are refused before any look-up.
TEST(ReadingCode, TextToReading) {
  const struct {
    const char* label;
    std::string text;
    bool ok;
    std::string codes;  // checked when ok
  } cases[] = {
      {"いく", std::string("いく"_sj), true, Codes({0xAA, 0xB5})},
      {"ゆく", std::string("ゆく"_sj), true, Codes({0xEC, 0xB5})},
      {"くる", std::string("くる"_sj), true, Codes({0xB5, 0xF1})},
      {"する", std::string("する"_sj), true, Codes({0xBF, 0xF1})},
      {"full-width space", std::string("　"_sj), true, Codes({0x20})},
      {"marks", std::string("ヴ゛ー"_sj), true, Codes({0xFA, 0xFD, 0xA6})},
      {"digits and letters", std::string("Ａａ０"_sj), true,
       Codes({0x41, 0x61, 0x30})},
      {"empty", "", true, ""},
      {"katakana", std::string("いア"_sj), false, ""},
      {"kanji", std::string("行く"_sj), false, ""},
      {"ASCII", "a", false, ""},
      {"half-width katakana", std::string("ｱ"_sj), false, ""},
      {"lone lead byte at the end", std::string("い"_sj) + "\x82", false, ""},
  };
  for (const auto& c : cases) {
    ReadingCode reading;
    EXPECT_EQ(TextToReading(c.text, &reading), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(reading.view(), c.codes) << c.label;
    }
  }
}

TEST(ReadingCode, TextToReadingLengths) {
  // One reading serves all the steps in order: the final check means something only because the
  // step before it left 32 codes here.
  ReadingCode reading;
  ASSERT_TRUE(TextToReading(Repeat("あ"_sj, 30), &reading));
  EXPECT_EQ(reading.view(), std::string(30, '\xA8'));
  // Only the first 64 bytes are converted, so the field is never overrun.
  ASSERT_TRUE(TextToReading(Repeat("あ"_sj, 40), &reading));
  // 40 characters are 80 bytes; the first 64 give 32 codes.
  EXPECT_EQ(reading.view(), std::string(32, '\xA8'));
  // A failed conversion leaves no stale codes from the last one behind.
  EXPECT_FALSE(TextToReading("ア"_sj, &reading));
  EXPECT_TRUE(reading.empty());
}

// 0x80 and 0xFF are spaces in the table, while 0x05 and 0x1F lie below it and must be caught
// before indexing. Code 0x5C is the full-width yen sign, not a backslash.
TEST(ReadingCode, ReadingToText) {
  const struct {
    std::string codes;
    std::string text;
  } cases[] = {
      {Codes({0xAA, 0xB5}), std::string("いく"_sj)},
      {Codes({0x41, 0x61, 0x30}), std::string("Ａａ０"_sj)},
      {Codes({0x20, 0x80, 0xFF}), std::string("　　　"_sj)},
      {Codes({0x05, 0x1F}), std::string("　　"_sj)},
      {Codes({0xFA, 0xFD, 0x5C}), std::string("ヴ゛￥"_sj)},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadingToText(ReadingCode(c.codes)).view(), c.text) << c.text;
  }
  // The longest reading: 32 codes become 64 bytes, which the result must hold without a cut.
  EXPECT_EQ(ReadingToText(ReadingCode(std::string(32, '\xA8'))).view(),
            Repeat("あ"_sj, 32));
}

// The 35 later codes of the space are skipped, since their text converts back to 0x20.
TEST(ReadingCode, EveryCodeWithItsOwnCharacterRoundTrips) {
  // The counter is an int because a std::uint8_t could never exceed 0xFF and the loop would not
  // end.
  for (int code = kFirstReadingCode; code <= 0xFF; ++code) {
    if (kReadingCodeTable[code - kFirstReadingCode] == kSpace && code != 0x20)
      continue;
    ReadingCode one(Codes({code}));
    ReadingCode back;
    ASSERT_TRUE(TextToReading(ReadingToText(one), &back)) << std::hex << code;
    EXPECT_EQ(back, one) << std::hex << code;
  }
}

// み and む stand on either side of the gap at 0x7F in the katakana row: 0xDD - 0x5F = 0x7E, but
// 0xDE - 0x5E = 0x80. ０ has the hiragana lead byte with a trail below ぁ, so it must come back
// unchanged.
TEST(ReadingCode, HiraganaToKatakana) {
  const struct {
    std::string_view ch;
    std::string_view result;
  } cases[] = {
      {"ぁ"_sj, "ァ"_sj}, {"が"_sj, "ガ"_sj}, {"み"_sj, "ミ"_sj},
      {"む"_sj, "ム"_sj}, {"ゎ"_sj, "ヮ"_sj}, {"を"_sj, "ヲ"_sj},
      {"ん"_sj, "ン"_sj}, {"ー"_sj, "ー"_sj}, {"０"_sj, "０"_sj},
      {"行"_sj, "行"_sj}, {"ア"_sj, "ア"_sj}, {"a", "a"},
      {"ｱ"_sj, "ｱ"_sj},   {"\x82", "\x82"},   {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HiraganaToKatakana(c.ch).view(), c.result);
  }
}

// In the last row the input is 256 bytes. The cut falls inside the converted character, so only
// its lead byte 0x83 remains as byte 255.
TEST(ReadingCode, TextToKatakana) {
  const struct {
    const char* label;
    std::string text;
    std::string result;
  } cases[] = {
      {"kana", std::string("ひらがなとカタカナ"_sj),
       std::string("ヒラガナトカタカナ"_sj)},
      {"one-byte characters untouched", std::string("aｱあ1"_sj),
       std::string("aｱア1"_sj)},
      {"lone lead byte at the end", std::string("あ"_sj) + "\x82",
       std::string("ア"_sj) + "\x82"},
      {"cut at 255 bytes", std::string(254, 'a') + std::string("あ"_sj),
       std::string(254, 'a') + "\x83"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToKatakana(c.text).view(), c.result) << c.label;
  }
}

}  // namespace
}  // namespace moriven
