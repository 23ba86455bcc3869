/*
 * Checks the charset rules on fixed byte strings: scanning for UTF-8, matching charset names,
 * naming characters, telling UTF-16 and measuring a character that does not convert. Table cases
 * that scan build a new Utf8Scan each, because its counts add up over all calls to Feed and
 * nothing resets them. The random test expects no fixed counts but compares two ways of feeding
 * the same text.
 */
#include "text/charset.h"
#include "test_strings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

TEST(Utf8Scan, TellsUtf8TextFromShiftJisAndAscii) {
  // No case with an invalid sequence here has eight valid ones, so kMostlyPercent never comes into
  // play and a single bad sequence decides. The last literal is split because a hex escape takes
  // every hex digit after it: "\x81a" would be read as one escape.
  static const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", false},
      {"plain ascii\r\n", false},  // no character of several bytes
      {"もっていく\t\"持って行く\":いく\n", true},
      {"\xC3\xA9", true},
      {Sjis("もっていく"_sj), false},
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE3\x81", false},          // cut at the end
      {"\x80", false},              // stray continuation
      {"\xE3\x81"
       "a",
       false},  // cut in the middle
  };
  for (const auto& c : cases) {
    Utf8Scan scan;
    scan.Feed(c.bytes);
    EXPECT_EQ(scan.IsUtf8Text(), c.utf8) << c.bytes;
  }
}

std::string Repeated(std::string_view text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// The cases sit on the edge of valid * 100 >= 99 * (valid + invalid). With 99 valid and 1 invalid
// both sides are 9900, which passes; with 98 it is 9800 against 9801, which fails by one. The
// third case has two stray bytes: 19800 on both sides.
TEST(Utf8Scan, MostlyValidTextIsUtf8) {
  static const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {Repeated("あ", 99) + "\xFF", true},  // 99 % valid
      {Repeated("あ", 98) + "\xFF", false},
      {"\xFF" + Repeated("あ", 198) + "\x81", true},
      {Repeated("あ", 7) + "\xFF", false},           // too few to tell
      {Repeated("あ", 200) + "\xE3\x81", true},      // one left open of 201
      {Repeated(Sjis("もっていく"_sj), 40), false},  // Shift_JIS
  };
  for (const auto& c : cases) {
    Utf8Scan scan;
    scan.Feed(c.bytes);
    EXPECT_EQ(scan.IsUtf8Text(), c.utf8) << c.bytes;
  }
}

TEST(Utf8Scan, StopsWhenTheRestCannotMakeUtf8) {
  Utf8Scan scan;
  scan.Feed("\xFF" + Repeated("あ", 97));
  // The bound is valid + bytes_left / 2 + 1, compared with 99 times the invalid count. Four bytes
  // left give 97 + 2 + 1 = 100, enough for 99; one byte left gives 97 + 0 + 1 = 98, which is too
  // few.
  EXPECT_FALSE(scan.CannotBecomeUtf8(4));  // two more make 99 of 100
  EXPECT_TRUE(scan.CannotBecomeUtf8(1));
  Utf8Scan clean;
  clean.Feed(Repeated("あ", 3));
  // Without an invalid sequence the answer stays false, even with no bytes left.
  EXPECT_FALSE(clean.CannotBecomeUtf8(0));
}

// The text is two characters of three bytes. Cuts at 1, 2, 4 and 5 fall inside one, so pending_,
// code_ and minimum_ must survive from one Feed to the next; cuts at 0, 3 and 6 fall between
// characters, and 0 and 6 also feed an empty piece.
TEST(Utf8Scan, SequencesMayStraddlePieces) {
  const std::string text = "行く";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Scan scan;
    scan.Feed(text.substr(0, cut));
    scan.Feed(text.substr(cut));
    EXPECT_TRUE(scan.IsUtf8Text()) << cut;
  }
}

// Fed a byte at a time, no three-byte character is whole in one piece, so
// every sequence takes the byte-wise way: the counts of whole texts, where
// kana and kanji are counted at once, must match.
TEST(Utf8Scan, WholeTextCountsAsByteByByte) {
  // Neighbouring parts can join into a character: "\xE3\x81" followed by "\x80" is the valid
  // sequence for U+3040. The right counts therefore depend on the order drawn, not on the parts
  // alone.
  static const char* const kParts[] = {"a",
                                       "\t\"",
                                       "あ",
                                       "漢",
                                       "\xEF\xBD\x9E",
                                       "\xE0\xA0\x80",
                                       "\xE0\x80\xAF",
                                       "\xED\x9F\xBF",
                                       "\xED\xA0\x80",
                                       "\xC3\xA9",
                                       "\xF0\x9F\x98\x80",
                                       "\xE3\x81",
                                       "\xE3",
                                       "\x80",
                                       "\xFF",
                                       "\x82\xA0",
                                       "\xF0\x8F\xBF\xBF",
                                       "\xF4\x8F\xBF\xBF",
                                       "\xF4\x90\x80\x80",
                                       "\xF3\xA0\x80"};
  // The first four parts are plain: every other round is mostly them, so
  // that whole blocks of sixteen plain bytes and their edges come up.
  constexpr std::size_t kPlainParts = 4;
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int parts = static_cast<int>(random() % 40);
    for (int i = 0; i < parts; ++i) {
      // In odd rounds about one part in eight still comes from the whole table, which puts broken
      // or unusual sequences between plain stretches.
      const bool plain = round % 2 == 1 && random() % 8 != 0;
      text += kParts[random() % (plain ? kPlainParts : std::size(kParts))];
    }
    Utf8Scan whole;
    whole.Feed(text);
    Utf8Scan by_byte;
    for (char ch : text) by_byte.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(whole.valid_sequences(), by_byte.valid_sequences()) << text;
    EXPECT_EQ(whole.invalid_sequences(), by_byte.invalid_sequences()) << text;
  }
}

// Each repeat is 22 bytes: five characters of three bytes and seven ASCII bytes. 100 repeats make
// 2200 bytes and 500 sequences, as ASCII is not counted. Since 22 is no multiple of 16, block ends
// fall at varying places, also inside characters.
TEST(Utf8Scan, TakesPlainTextABlockAtATime) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "あいう漢字\t\"ab\"\r\n";
  Utf8Scan scan;
  scan.Feed(text);
  EXPECT_EQ(scan.valid_sequences(), 500u);
  EXPECT_EQ(scan.invalid_sequences(), 0u);
#if defined(__SSE2__)
  // Byte-wise: the first block's worth and the tail.
  EXPECT_GE(scan.block_bytes(), text.size() - 3 * 16);
#endif
}

TEST(CharsetNames, ShiftJisAndUtf8Spellings) {
  // Folding drops "-" and "_" and raises the case before the comparison, so "ms_kanji" is matched
  // as "MSKANJI".
  for (std::string_view name :
       {"SHIFT_JIS", "Shift-JIS", "sjis", "CP932", "WINDOWS-31J", "ms_kanji"}) {
    EXPECT_TRUE(IsShiftJisName(name)) << name;
  }
  for (std::string_view name : {"UTF-8", "EUC-JP", "ISO-8859-1", ""}) {
    EXPECT_FALSE(IsShiftJisName(name)) << name;
  }
  EXPECT_TRUE(IsUtf8Name("utf8"));
  EXPECT_FALSE(IsUtf8Name("UTF-16"));
}

// The pair D842 DFB7 decodes as 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7, the same code point as
// the four UTF-8 bytes. Names have at least four digits and grow only when needed. Bytes that do
// not decode, and any in EUC-JP, are listed in hex.
TEST(CharacterName, CodePointsForUnicodeAndBytesOtherwise) {
  static const struct {
    SourceKind kind;
    std::string bytes;
    std::string name;
  } cases[] = {
      {SourceKind::kUtf8, "\xF0\xA0\xAE\xB7", "U+20BB7"},
      {SourceKind::kUtf8, "\xED\x95\x9C", "U+D55C"},
      {SourceKind::kUtf8, "\xE3\x81", "0xE3 0x81"},  // cut: no character
      {SourceKind::kUtf8, "\xC1\xBF", "0xC1 0xBF"},  // overlong: no lead byte
      {SourceKind::kUtf16Le, "\x42\xD8\xB7\xDF", "U+20BB7"},  // a pair
      {SourceKind::kUtf16Be, "\xD8\x42\xDF\xB7", "U+20BB7"},
      {SourceKind::kUtf16Le, "\x5C\xD5", "U+D55C"},
      {SourceKind::kEucJp, "\x8F\xB0\xA1", "0x8F 0xB0 0xA1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharacterName(c.kind, c.bytes), c.name) << c.name;
}

TEST(OtherEncodings, SamplesThatReadAsUtf16) {
  const std::string line = "もっていく\t\"持って行く\":いく\r\n";
  // The units are U+3082, TAB and a quote. The explicit length is needed because a string built
  // from the bare literal would end at its first zero byte.
  const std::string utf16le("\x82\x30\x09\x00\x22\x00", 6);
  const std::string utf16be("\x30\x82\x00\x09\x00\x22", 6);
  static const struct {
    std::string bytes;
    bool utf16le, utf16be;
  } cases[] = {
      {Sjis(std::string_view("もっていく\t"_sj)), false, false},
      {"plain\tascii\r\n", false, false},
      {utf16le, true, false},
      {utf16be, false, true},
      {std::string("\x00\xDC\x09\x00", 4), false, false},  // lone low
      {std::string("\x09\x00\x00\x00", 4), false, false},  // U+0000
      {line, false, false},
  };
  // Each sample is read in both orders. In the wrong one TAB turns into U+0900, so no TAB is found
  // and the answer is false.
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeUtf16(c.bytes, SourceKind::kUtf16Le), c.utf16le)
        << c.bytes;
    EXPECT_EQ(LooksLikeUtf16(c.bytes, SourceKind::kUtf16Be), c.utf16be)
        << c.bytes;
  }
}

// A byte that cannot continue the character is left for the next call: "\xE3\x81x" gives 2 and
// keeps the x, and "\xA4\x41" gives 1 because an EUC-JP trail byte starts at 0xA1. The surrogate
// pair gives 2, not 4, as one call takes a single UTF-16 unit.
TEST(RefusedCharLength, TakesOneCharacterOrALoneByte) {
  static const struct {
    SourceKind kind;
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {SourceKind::kUtf8, "\xE3\x81\x82", 3},
      {SourceKind::kUtf8, "\xE3\x81x", 2},     // cut short
      {SourceKind::kUtf8, "\xC1\xBF", 1},      // overlong: no lead byte
      {SourceKind::kShiftJis, "\x81\x40", 2},  // the first trail byte
      {SourceKind::kShiftJis, "\x81\x3F", 1},
      {SourceKind::kShiftJis, "\x81", 1},
      {SourceKind::kEucJp, "\x8F\xB0\xA1", 3},
      {SourceKind::kEucJp, "\xA4\x41", 1},
      {SourceKind::kUtf16Le, "\x42\xD8\xB7\xDF", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusedCharLength(c.kind, c.bytes), c.length)
        << CharacterName(c.kind, c.bytes);
  }
}

}  // namespace
}  // namespace moriven
