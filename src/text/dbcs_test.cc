/*
 * Checks the double-byte text helpers with tables of literal inputs and expected results. Text
 * comes from _sj literals, which hold Shift_JIS bytes, joined where needed with raw bytes such as
 * a lone 0x82 that no literal can express. Most tests walk their table with non-fatal checks, so
 * one bad row does not hide the rest, and the row's label or inputs appear in the failure message.
 * The tests share no state and can run in any order.
 */
#include "text/dbcs.h"

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

// Each range is probed at both ends and one step outside, for example 0x80 and 0xA0 around
// 0x81-0x9F. 0xA1 and 0xDF bound the half-width katakana, which are single bytes between the two
// lead ranges.
TEST(Dbcs, IsLeadByteAtTheRangeEdges) {
  const struct {
    std::uint8_t b;
    bool lead;
  } cases[] = {
      {0x00, false}, {0x80, false}, {0x81, true},  {0x9F, true},
      {0xA0, false}, {0xDF, false}, {0xE0, true},  {0xFC, true},
      {0xFD, false}, {0xFF, false}, {0x5C, false}, {0xA1, false},
  };
  for (const auto& c : cases) {
    // The cast matters for the message: a std::uint8_t would be streamed as a raw character, not
    // as a hex number.
    EXPECT_EQ(IsLeadByte(c.b), c.lead) << std::hex << static_cast<int>(c.b);
  }
}

// The literal "\x82" "a" is split because a hex escape takes every hex digit that follows, so
// "\x82a" would be read as one escape. A lone lead byte moves the walk past the end, and
// CharLength then takes that step back: one step for "\x82" gives length 0.
TEST(Dbcs, CharLengthCountsDoubleByteCharactersOnce) {
  const struct {
    const char* label;
    std::string text;
    int length;
  } cases[] = {
      {"empty", "", 0},
      {"three kana", std::string("あいう"_sj), 3},
      {"mixed", "a1" + std::string("あ"_sj), 3},
      {"half-width katakana", std::string("ｱｲ"_sj), 2},
      {"lone lead byte", "\x82", 0},
      {"trailing lone lead byte", "a\x82", 1},
      {"lead byte takes any second byte",
       "\x82"
       "a",
       1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharLength(c.text), c.length) << c.label;
}

// In the boundary case the text is the bytes 82 82 A2 and the pattern 82 A2. The pattern does
// occur at offset 1, but the walk stops only at offsets 0 and 2, so there is no match.
TEST(Dbcs, CharPosAndBytePosMatchOnlyWhereACharacterBegins) {
  // 253 + 2 bytes fill 255 exactly, and the last character begins at position 254 in both counts.
  std::string long_tail = std::string(253, 'a') + std::string("い"_sj);
  // The lone lead byte at offset 254 makes the walk step to 256, so the loop has to end on a
  // position beyond the size, not just equal to it.
  std::string long_lead = std::string(254, 'a') + "\x82";
  const struct {
    const char* label;
    std::string pattern;
    std::string text;
    int char_pos;
    int byte_pos;
  } cases[] = {
      {"slash after kana", "/", std::string("いき/ます"_sj), 3, 5},
      {"dot after kanji", ".", std::string("連語.いく"_sj), 3, 5},
      {"at the start", std::string("い"_sj), std::string("いい"_sj), 1, 1},
      {"across a character boundary", std::string("い"_sj),
       std::string("ｂ｢"_sj), 0, 0},
      {"second byte of a character", "a",
       "\x82"
       "a",
       0, 0},
      {"empty pattern", "", "abc", 0, 0},
      {"empty text", "a", "", 0, 0},
      {"pattern runs past the end", "ab", "xa", 0, 0},
      {"255 bytes, double-byte at the end, no match", "x", long_tail, 0, 0},
      {"255 bytes, match of the last character", std::string("い"_sj),
       long_tail, 254, 254},
      {"255 bytes ending in a lone lead byte, no match", "x", long_lead, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharPos(c.pattern, c.text), c.char_pos) << c.label;
    EXPECT_EQ(BytePos(c.pattern, c.text), c.byte_pos) << c.label;
  }
}

// The last two rows reach the lone lead byte in different loops. With start 2 the copying loop
// meets it and stops; with start 3 the skipping loop meets it and returns early.
TEST(Dbcs, CharCopyTakesWholeCharacters) {
  const std::string kana(std::string("あいうえ"_sj));
  const struct {
    const char* label;
    std::string text;
    int start;
    int count;
    std::string copy;
  } cases[] = {
      {"middle", kana, 2, 2, std::string("いう"_sj)},
      {"count beyond the end", kana, 4, 9, std::string("え"_sj)},
      {"start beyond the end", kana, 5, 1, ""},
      {"start 0 counts as 1", kana, 0, 2, std::string("あい"_sj)},
      {"count 0", kana, 1, 0, ""},
      {"empty text", "", 1, 3, ""},
      {"mixed widths", "a" + std::string("あ"_sj) + "b", 2, 1,
       std::string("あ"_sj)},
      {"lone lead byte at the end is dropped", std::string("あ"_sj) + "\x82", 1,
       5, std::string("あ"_sj)},
      {"start at the lone lead byte", "a\x82", 2, 1, ""},
      {"skip runs into the lone lead byte", "a\x82", 3, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharCopy(c.text, c.start, c.count).view(), c.copy) << c.label;
  }
}

// The result is joined from two CharCopy calls: index 3, count 1 keeps characters 1-2 and those
// from 4 on. Index 1 makes the first part empty, and a count past the end makes the second part
// empty.
TEST(Dbcs, CharDeleteRemovesCharacters) {
  const struct {
    const char* label;
    std::string text;
    int index;
    int count;
    std::string result;
  } cases[] = {
      {"slash in a reading", std::string("いき/ます"_sj), 3, 1,
       std::string("いきます"_sj)},
      {"first double-byte character", std::string("あいう"_sj), 1, 1,
       std::string("いう"_sj)},
      {"first one-byte character", "abc", 1, 1, "bc"},
      {"count 0", std::string("あい"_sj), 2, 0, std::string("あい"_sj)},
      {"past the end", std::string("あい"_sj), 2, 5, std::string("あ"_sj)},
  };
  for (const auto& c : cases) {
    // CharDelete edits its argument in place, so each row needs a fresh copy.
    Text255 text(c.text);
    CharDelete(text, c.index, c.count);
    EXPECT_EQ(text.view(), c.result) << c.label;
  }
}

// The width counts digits without the sign, so -1 at width 4 takes five characters. It is a
// minimum: 300 in base 16 is 1*256 + 2*16 + 12, and "12C" stays whole at width 1. The smallest
// value has a magnitude of 2147483648, one more than a 32-bit int can hold.
TEST(Dbcs, NumberToTextPadsDigitsThenSigns) {
  const struct {
    std::int32_t value;
    int width;
    int base;
    std::string text;
  } cases[] = {
      {0, 1, 10, "0"},
      {-1, 4, 10, "-0001"},
      {-5, 4, 10, "-0005"},
      {65535, 4, 16, "FFFF"},
      {202, 4, 10, "0202"},
      {47, 4, 16, "002F"},
      {300, 1, 16, "12C"},
      {123, 0, 10, "123"},
      {std::numeric_limits<std::int32_t>::max(), 1, 10, "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), 1, 10, "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberToText(c.value, c.width, c.base).view(), c.text)
        << c.value << " width " << c.width << " base " << c.base;
  }
}

// The sign takes one of the 255 bytes, so the width for -7 is cut to 254: 253 zeros and the digit.
// Without that cut the last digit would have no room.
TEST(Dbcs, NumberToTextWidestPaddingKeepsTheDigits) {
  EXPECT_EQ(NumberToText(7, 255, 10).view(), std::string(254, '0') + "7");
  EXPECT_EQ(NumberToText(-7, 255, 10).view(),
            "-" + std::string(253, '0') + "7");
}

}  // namespace
}  // namespace moriven
