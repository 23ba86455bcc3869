/*
 * Checks the byte forms that dictionary records take: word texts, form items, packed code triples,
 * item lengths and shared prefixes. Most tests run a table of rows through one codec and compare
 * the result with bytes written out by hand. The search's comparison of stored texts is tested
 * differently: it has to agree with the decoder, first on chosen rows and then on random texts.
 * The last test chains the codecs over one running position and compares the whole block they
 * build. The tests share helpers but no state, so they can run in any order.
 */
#include "dictionary/records.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed conversion is reported here but does not stop the caller, which goes on with whatever
// the reading then holds. ASSERT_TRUE cannot be used because it needs a function that returns
// void.
ReadingCode ReadingOf(std::string_view text) {
  ReadingCode reading;
  EXPECT_TRUE(TextToReading(text, &reading));
  return reading;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The word text a new word record stores for word.
Text64 Encoded(const ReadingCode& reading, std::string_view word) {
  // WordTextOf is not given the reading itself, so whether a marker or a literal is stored rests
  // on what MatchMarkers found for this pair.
  return WordTextOf(word, MatchMarkers(reading, word));
}

// The image is zeroed first, so a test can count on zeros around the bytes it places. There is no
// bounds check: at plus the number of bytes must not pass the image's end.
BlockImage ImageWith(std::size_t at, const Bytes& bytes) {
  BlockImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  return image;
}

// A stored text is either a marker pair, FD 41 for the reading's own text or FD 42 for its
// katakana, or a row of two-byte units. A one-byte character becomes a unit with 80 in front. At
// most 32 units are kept: "AB" and 31 double-byte characters make 33, so the last one is dropped.
TEST(Records, EncodeWordText) {
  const struct {
    const char* label;
    std::string reading;  // as text
    std::string word;
    std::string want;
  } cases[] = {
      {"hiragana marker", std::string("もっていか"_sj),
       std::string("もっていか"_sj), "\xFD\x41"},
      {"katakana marker", std::string("もっていか"_sj),
       std::string("モッテイカ"_sj), "\xFD\x42"},
      {"literal", std::string("もっていか"_sj), std::string("持っていか"_sj),
       std::string("持っていか"_sj)},
      {"equal to text and katakana: hiragana marker", std::string("ＡＢ"_sj),
       std::string("ＡＢ"_sj), "\xFD\x41"},
      {"a prefix of the reading's text is a literal", Repeat("あ"_sj, 20),
       Repeat("あ"_sj, 16), Repeat("あ"_sj, 16)},
      {"one-byte characters", std::string("あ"_sj), "A1", "\x80\x41\x80\x31"},
      {"a doubled quote is one unit", std::string("あ"_sj), "a\"\"b",
       "\x80\x61\x80\x22\x80\x62"},
      {"a single quote too", std::string("あ"_sj), "\"", "\x80\x22"},
      {"three quotes: a pair and one", std::string("あ"_sj), "\"\"\"",
       "\x80\x22\x80\x22"},
      {"an incomplete character at the end is left out", std::string("あ"_sj),
       std::string("持"_sj) + "\x82", std::string("持"_sj)},
      {"cut at 32 units", std::string("あ"_sj), Repeat("A", 33),
       Repeat("\x80\x41", 32)},
      {"one-byte units between double-byte ones", std::string("あ"_sj),
       std::string("持"_sj) + "A" + std::string("って"_sj),
       std::string("持"_sj) + "\x80\x41" + std::string("って"_sj)},
      {"double-byte characters cut at 32 units", std::string("あ"_sj),
       "AB" + Repeat("持"_sj, 31), "\x80\x41\x80\x42" + Repeat("持"_sj, 30)},
  };
  for (const auto& c : cases) {
    // Comparing views checks the length as well as the bytes, so a stray byte after the expected
    // ones fails the row.
    EXPECT_EQ(Encoded(ReadingOf(c.reading), c.word).view(), c.want) << c.label;
  }
}

// The katakana comparison ends at the first differing character; a word
// differing only late, or of another length, stays a literal.
TEST(Records, EncodeWordTextKatakanaNearMisses) {
  // In the first three rows want repeats word, as nothing but a full match may become a marker.
  // The last row is a match: only あ has a katakana form there, and the letters around it compare
  // as they are.
  const struct {
    const char* label;
    std::string reading;  // as text
    std::string word;
    std::string want;
  } cases[] = {
      {"all but the last character", std::string("もっていか"_sj),
       std::string("モッテイか"_sj), std::string("モッテイか"_sj)},
      {"one character more", std::string("もってい"_sj),
       std::string("モッテイカ"_sj), std::string("モッテイカ"_sj)},
      {"one character less", std::string("もっていか"_sj),
       std::string("モッテイ"_sj), std::string("モッテイ"_sj)},
      {"non-hiragana kept as it is", std::string("ＡあＢ"_sj),
       std::string("ＡアＢ"_sj), "\xFD\x42"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encoded(ReadingOf(c.reading), c.word).view(), c.want) << c.label;
  }
}

// A marker counts only as the first unit; later it ends the text, as does a byte that begins no
// unit. A quote unit is two bytes stored and two bytes decoded, so 32 of them fill the 64 bytes
// exactly.
TEST(Records, DecodeWordText) {
  const std::string text("もっていか"_sj);
  const struct {
    const char* label;
    std::string stored;
    std::string want;
  } cases[] = {
      {"hiragana marker", "\xFD\x41", text},
      {"katakana marker", "\xFD\x42", std::string("モッテイカ"_sj)},
      {"other marker byte: katakana", "\xFD\x43", std::string("モッテイカ"_sj)},
      {"one-byte units", "\x80\x41\x80\x31", "A1"},
      {"a quote unit gives two quotes", "\x80\x22", "\"\""},
      {"double-byte units", std::string("持って"_sj), std::string("持って"_sj)},
      {"stops at a marker after the first unit",
       std::string("持"_sj) + "\xFD\x41", std::string("持"_sj)},
      {"stops at a byte that begins no unit", "\x80\x41\x41\x41", "A"},
      {"an odd last byte is left out", "\x80\x41\x80", "A"},
      {"empty", "", ""},
      {"cut at 64 bytes", Repeat("\x80\x22", 32), Repeat("\"", 64)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeWordText(c.stored, text).view(), c.want) << c.label;
  }
}

// The search compares stored texts without decoding them; which record
// matches must not change, for every form a stored text can take.
TEST(Records, StoredTextMatchesAsDecodeAndCompare) {
  const std::string reading("もっていか"_sj);
  const std::string katakana("モッテイカ"_sj);
  // The rows include stored forms the encoder does not choose. For its own reading もっていか is
  // encoded as FD 41, yet the same text stored literally has to match too.
  const struct {
    const char* label;
    std::string stored;
    std::string word;
    bool want;
  } cases[] = {
      {"hiragana marker, the reading's text", "\xFD\x41", reading, true},
      {"hiragana marker, its katakana", "\xFD\x41", katakana, false},
      {"katakana marker", "\xFD\x42", katakana, true},
      {"katakana marker, the reading's text", "\xFD\x42", reading, false},
      {"any other marker byte is katakana", "\xFD\x43", katakana, true},
      {"units after a marker are not read", "\xFD\x41\x80\x41", reading, true},
      {"the reading's text stored literally", reading, reading, true},
      {"double-byte units", std::string("持って"_sj), std::string("持って"_sj),
       true},
      {"stored text longer than the word", std::string("持って"_sj),
       std::string("持っ"_sj), false},
      {"stored text shorter than the word", std::string("持っ"_sj),
       std::string("持って"_sj), false},
      {"last character differs", std::string("持って"_sj),
       std::string("持っで"_sj), false},
      {"one-byte units", "\x80\x41\x80\x31", "A1", true},
      {"a quote unit is the word's doubled quote", "\x80\x61\x80\x22\x80\x62",
       "a\"\"b", true},
      {"a quote unit is not a single quote", "\x80\x22", "\"", false},
      {"two quote units are four quotes", "\x80\x22\x80\x22", "\"\"\"\"", true},
      {"two quote units are not two quotes", "\x80\x22\x80\x22", "\"\"", false},
      {"a marker after the first unit ends the text",
       std::string("持"_sj) + "\xFD\x41", std::string("持"_sj), true},
      {"a byte that begins no unit ends the text", "\x80\x41\x41\x41", "A",
       true},
      {"an odd last byte is left out", "\x80\x41\x80", "A", true},
      {"empty", "", "", true},
      {"64 decoded bytes", Repeat("\x80\x22", 32), Repeat("\"", 64), true},
      {"decoding keeps 64 bytes", Repeat("\x80\x22", 33), Repeat("\"", 64),
       true},
  };
  // The two sides take the reading in different forms: the decoder needs its text, while the
  // markers are worked out from its codes.
  const ReadingCode codes = ReadingOf(reading);
  const Text64 text = ReadingToText(codes);
  for (const auto& c : cases) {
    const bool decoded = DecodeWordText(c.stored, text) == c.word;
    // The decoder is checked against the table first, and a mismatch ends the test, because the
    // comparison below is meant to give the decoder's answer.
    ASSERT_EQ(decoded, c.want) << c.label << " (the decoder)";
    // The markers are made from the reading and the searched word, without the stored text.
    EXPECT_EQ(StoredTextMatches(c.stored, c.word, MatchMarkers(codes, c.word)),
              c.want)
        << c.label;
  }
}

// The same against decode-and-compare on random stored texts, their
// decoded words and near misses, for a reading of kana and one without.
TEST(Records, StoredTextMatchesAgreesWithDecodeOnRandomTexts) {
  // Every entry is two bytes long. Some one-byte units have a second byte, 82 or FD, that could be
  // taken for the start of a unit if the comparison lost its two-byte step.
  const std::string units[] = {
      "\x80\x22",           "\x80\x41",           "\x80\x82",
      "\x80\xFD",           std::string("持"_sj), std::string("も"_sj),
      std::string("モ"_sj), std::string("Ａ"_sj), "\xFD\x41",
      "\xFD\x42",           "\xFD\x80",           "\x9F\xFC",
      "\xE0\x40",           "\xFC\xFC",
  };
  // The fixed seed makes a failure repeatable. The standard fixes this engine's output, and plain
  // remainders are used because the results of the library's distributions may differ between
  // implementations.
  std::mt19937 random(17);
  int matched = 0;
  // The second reading has no kana, so its text and its katakana are the same and either marker
  // stands for the same word. The pointers are read as strings that end at a zero byte.
  for (const char* reading_text : {"もっ"_sj.data(), "ＡＢ"_sj.data()}) {
    const ReadingCode reading = ReadingOf(reading_text);
    const Text64 text = ReadingToText(reading);
    const Text64 katakana(TextToKatakana(text.view()).view());
    for (int round = 0; round < 20000; ++round) {
      std::string stored;
      // Lengths run from 0 to 35 units, so both the empty text and texts past the 32 units that
      // fill 64 bytes come up.
      const int length = static_cast<int>(random() % 36);
      for (int i = 0; i < length; ++i)
        stored += units[random() % std::size(units)];
      std::string word;
      // A quarter of the rounds each: the stored text's own decoding, a near miss, the reading's
      // text and its katakana. The last two match mainly when the stored text begins with a
      // marker.
      switch (random() % 4) {
        case 0:
          word = DecodeWordText(stored, text).view();
          break;
        case 1: {
          // A decoded text from other units, or with one byte changed.
          std::string other;
          for (int i = 0; i < length; ++i) {
            other += units[random() % std::size(units)];
          }
          word = DecodeWordText(other, text).view();
          // The empty check has to come first, since the remainder by a size of zero is undefined.
          // Flipping the lowest bit changes one byte slightly, for example 41 to 40.
          if (!word.empty() && random() % 2 == 0) {
            word[random() % word.size()] ^= 1;
          }
          break;
        }
        case 2:
          word = text.view();
          break;
        default:
          word = katakana.view();
      }
      // Decoding and comparing is the reference here; no expected value is written down.
      const bool want = DecodeWordText(stored, text) == word;
      matched += want;
      ASSERT_EQ(StoredTextMatches(stored, word, MatchMarkers(reading, word)),
                want)
          << "stored " << testing::PrintToString(stored) << " word "
          << testing::PrintToString(word);
    }
  }
  // Guards against a test that passes on mismatches alone. Of the 40000 rounds about 10000 match
  // through case 0, and the other cases have to bring the count above that.
  EXPECT_GT(matched, 10000);
}

// Quotes appear in pairs because a pair is one stored unit and decodes to a pair: ""x"" is stored
// as 80 22 80 78 80 22. A single quote would come back doubled. None of the words equals the
// reading's text or katakana, so all go through literal units.
TEST(Records, WordTextRoundTripGivesTheWordBack) {
  for (std::string_view word :
       {std::string_view("持って行か"_sj), std::string_view("ＡＢ"_sj),
        std::string_view("a\"\"b"), std::string_view("\"\"x\"\"")}) {
    const ReadingCode reading = ReadingOf("もっていか"_sj);
    EXPECT_EQ(
        DecodeWordText(Encoded(reading, word), ReadingToText(reading).view())
            .view(),
        word)
        << word;
  }
}

TEST(Records, FormItems) {
  FormToStore form;
  form.codes = {66, 80, 1};
  // An empty word2 gives the four-byte X item. A Z item holds its tag, its own length, a code
  // triple, the word's units, the split position less one and the form's triple: for 行か that is 1
  // + 1 + 3 + 4 + 1 + 3 = 13, or 0D, and split 4 is stored as 03. Unlike in a word text, a doubled
  // quote stays two units here.
  const struct {
    const char* label;
    std::string word2;
    std::uint8_t split;
    Bytes want;
  } cases[] = {
      {"X item", "", 0, {0x58, 0x42, 0x00, 0x25}},
      {"Z item",
       std::string("行か"_sj),
       4,
       {0x5A, 0x0D, 0x30, 0x00, 0x03, 0x8D, 0x73, 0x82, 0xA9, 0x03, 0x42, 0x00,
        0x25}},
      {"Z item, one-byte characters kept single",
       "a\"\"",
       2,
       {0x5A, 0x0F, 0x30, 0x00, 0x03, 0x80, 0x61, 0x80, 0x22, 0x80, 0x22, 0x01,
        0x42, 0x00, 0x25}},
  };
  for (const auto& c : cases) {
    form.word2.assign(c.word2);
    form.split_pos = c.split;
    BlockImage image{};
    // Starting away from zero shows that the encoder writes at the given position and moves it on
    // by the item's length.
    std::uint16_t pos = 10;
    EncodeFormItem(image, form, &pos);
    EXPECT_EQ(pos, 10 + c.want.size()) << c.label;
    // One byte more than the item is compared, and it has to be zero still, so a write past the
    // item's end is caught.
    EXPECT_EQ(Bytes(image.begin() + 10, image.begin() + 10 + c.want.size() + 1),
              [&] {
                Bytes b = c.want;
                b.push_back(0);
                return b;
              }())
        << c.label;
    // The writer and the measurer have to agree, because a walk over a group's items steps by the
    // measured length.
    EXPECT_EQ(MeasureItem(image, 10).length, c.want.size()) << c.label;
  }
}

// A triple is 24 bits stored low byte first: 12 bits for the first code, 9 for the second and 3
// for the third. For 66, 80, 1 that is 0x42 + (80 << 12) + (1 << 21) = 0x250042, stored as 42 00
// 25.
TEST(Records, CodeTriplePacksAndUnpacks) {
  const struct {
    std::uint16_t a, b, c;
    Bytes want;
  } cases[] = {
      {66, 80, 1, {0x42, 0x00, 0x25}},   {48, 48, 0, {0x30, 0x00, 0x03}},
      {360, 215, 6, {0x68, 0x71, 0xCD}}, {4095, 511, 7, {0xFF, 0xFF, 0xFF}},
      {4096, 0, 0, {0x00, 0x10, 0x00}},  // not masked: runs into B's bits
  };
  for (const auto& c : cases) {
    BlockImage image{};
    PackCodeTriple(image, 1, {c.a, c.b, c.c});
    EXPECT_EQ(Bytes(image.begin() + 1, image.begin() + 4), c.want)
        << c.a << " " << c.b << " " << c.c;
    // The row with 4096 is left out because its set bit lies in the second field: it would read
    // back as 0 and 1.
    if (c.a < 4096) {  // within the field widths the codes come back
      const CodeTriple back = UnpackCodeTriple(image.data() + 1);
      EXPECT_EQ(back.pos_code, c.a);
      EXPECT_EQ(back.conn_code, c.b);
      EXPECT_EQ(back.form_code, c.c);
    }
  }
}

TEST(Records, TheItemLengthRule) {
  // A 'Q' counts with the item after it when that one is defined; the
  // foreign tags 0x48 and 0x49, and a 'Q' before anything else, are one
  // byte the format does not define.
  constexpr ItemTag kYes = ItemTag::kDefined;
  constexpr ItemTag kNo = ItemTag::kUndefined;
  constexpr ItemTag kNone = ItemTag::kNone;
  // A 'Q' adds one to the item behind it: 51 58 is 1 + 4 = 5, and 51 5A 0D is 1 + 13 = 14. 3C is
  // defined alone but not behind a 'Q'. 5A 00 is defined with length 0, so a defined tag does not
  // by itself promise that a walk moves forward.
  const struct {
    Bytes bytes;
    std::uint16_t length;
    ItemTag tag;
  } cases[] = {
      {{0x01}, 1, kYes},       {{0x3C}, 1, kYes},
      {{0x41}, 1, kYes},       {{0x47}, 1, kYes},
      {{0x4A}, 1, kYes},       {{0x4D}, 1, kYes},
      {{0x52, 0x99}, 2, kYes}, {{0x58}, 4, kYes},
      {{0x59}, 4, kYes},       {{0x5A, 0x0D}, 13, kYes},
      {{0x5B, 0x07}, 7, kYes}, {{0x5A, 0x00}, 0, kYes},
      {{0x51, 0x01}, 2, kYes}, {{0x51, 0x3B}, 2, kYes},
      {{0x51, 0x58}, 5, kYes}, {{0x51, 0x5A, 0x0D}, 14, kYes},
      {{0x51, 0x3C}, 1, kNo},  {{0x51, 0x00}, 1, kNo},
      {{0x51, 0x51}, 1, kNo},  {{0x48}, 1, kNo},
      {{0x49}, 1, kNo},        {{0x00}, 0, kNone},
      {{0x3D}, 0, kNone},      {{0x40}, 0, kNone},
      {{0x4E}, 0, kNone},      {{0x50}, 0, kNone},
      {{0x53}, 0, kNone},      {{0x57}, 0, kNone},
      {{0x5C}, 0, kNone},      {{0x80}, 0, kNone},
  };
  for (const auto& c : cases) {
    const ItemMeasure item = MeasureItem(ImageWith(7, c.bytes), 7);
    // Held as an int so that the failure message shows a number and not a character.
    const int tag = c.bytes[0];
    EXPECT_TRUE(item.tag == c.tag) << "tag " << tag;
    // Without a tag the length means nothing, so the 0 in those rows is not checked.
    if (c.tag != kNone) {
      EXPECT_EQ(item.length, c.length) << "tag " << tag;
    }
  }
  // At the image's end the bytes after the tag count as zero.
  EXPECT_EQ(MeasureItem(ImageWith(2047, {0x5A}), 2047).length, 0);
  // The 'Q' counts one, and the 5A behind it takes its length from beyond the image, which counts
  // as zero: 1 + 0 = 1.
  EXPECT_EQ(MeasureItem(ImageWith(2046, {0x51, 0x5A}), 2046).length, 1);
}

TEST(Records, SharedPrefixLength) {
  // The count stops at the first difference or at the shorter reading's end. The long rows cross
  // the step of eight: a difference at index 13 is 8 + 5, and 16 equal codes against 17 give 16.
  const struct {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"\xAA\xB5", "\xAA\xB5\xF1", 2},
      {"\xAA\xB5\xF1", "\xAA\xB5", 2},
      {"\xAA\xB5\xF1", "\xAA\xB5\xF1", 3},
      {"", "\xAA", 0},
      {"\xAA", "", 0},
      {"\xAA\xB5", "\xAB\xB5", 0},
      // Eight codes at a time: a difference in the first eight, the
      // second eight, and none.
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xFF\xA8",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8", 7},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xFF", 13},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0",
       16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SharedPrefixLength(ReadingCode(c.a), ReadingCode(c.b)), c.want)
        << c.a.size() << "/" << c.b.size();
  }
}

TEST(Records, FirstRegistrationBlockFromTheCodecs) {
  // The first form of もっていか into an empty data block: 17 bytes used.
  FormToStore form;
  form.reading = ReadingOf("もっていか"_sj);
  // The block expected at the end contains these five codes, so a wrong conversion stops the test
  // here.
  ASSERT_EQ(form.reading, ReadingCode("\xE8\xC9\xCC\xAA\xB1"));
  form.word = "もっていか"_sj;
  form.codes = {66, 80, 1};
  const Text64 word_text = Encoded(form.reading, form.word.view());

  BlockImage block{};
  SetBlockLink(&block, kNoLink);
  GroupDescription g;
  // A block's first group has no group before it to share a prefix with, so its tail is the whole
  // reading.
  g.tail_length = static_cast<std::uint8_t>(form.reading.size());
  // The header goes in front of the bytes it counts, so the length is summed beforehand: 2 for the
  // header, 5 codes, 2 for the marker and 4 for the X item make 13.
  g.length = static_cast<std::uint16_t>(kShortGroupHeaderSize + g.tail_length +
                                        word_text.size() + kItemXSize);
  std::uint16_t pos = kBlockHeaderSize;
  EncodeGroupHeader(&block, g, &pos);
  // The codes, the word text and the item have to follow the header in this order, all written at
  // the same running position.
  for (std::size_t i = 0; i < form.reading.size(); ++i) {
    block[pos++] = form.reading[i];
  }
  for (std::size_t i = 0; i < word_text.size(); ++i) {
    block[pos++] = static_cast<std::uint8_t>(word_text.data()[i]);
  }
  EncodeFormItem(block, form, &pos);
  // Written last, because only now is the end known. The used length includes the block header: 4
  // + 13 = 17, stored as 11 00.
  EncodeFixed16(&block[kOffsetUsedLength], pos);

  // In order: no link, used length 17, the group header AD 80, five reading codes, the hiragana
  // marker and the X item.
  const Bytes want = {0xFF, 0xFF, 0x11, 0x00, 0xAD, 0x80, 0xE8, 0xC9, 0xCC,
                      0xAA, 0xB1, 0xFD, 0x41, 0x58, 0x42, 0x00, 0x25};
  BlockImage expected = ImageWith(0, want);
  // The whole image is compared, so everything after the 17 used bytes has to be zero still.
  EXPECT_EQ(block, expected);
}

}  // namespace
}  // namespace moriven
