#include "platform/table_converter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/sjis_literal.h"

namespace moriven::platform {
namespace {

struct Converted {
  std::string out;
  std::vector<Replacement> replaced;
};

// in, handed over in pieces of the sizes cuts gives (the rest at once).
template <typename AnyConverter>
Converted ConvertInPieces(AnyConverter* converter, std::string_view in,
                          const std::vector<std::size_t>& cuts) {
  Converted c;
  for (std::size_t size : cuts) {
    const std::size_t take = std::min(size, in.size());
    converter->Convert(in.substr(0, take), &c.out, &c.replaced);
    in.remove_prefix(take);
  }
  converter->Convert(in, &c.out, &c.replaced);
  converter->Finish(&c.out, &c.replaced);
  return c;
}

// Random text from bytes that make characters, broken ones and line ends
// in every charset below: whole characters of each, lone lead and trail
// bytes, surrogates, overlong forms.
std::string RandomText(std::mt19937* random, std::size_t size) {
  static const std::vector<std::string> kPieces = {"a",
                                                   "\t",
                                                   "\r\n",
                                                   "\n",
                                                   "\"",
                                                   "\\",
                                                   "~",
                                                   "\x7F",
                                                   "\x80",
                                                   "\xA0",
                                                   "\xFF",
                                                   "\xFE",
                                                   "\x82",
                                                   "\x81\x40",
                                                   "\x82\xA0",
                                                   "\x88\x9F",
                                                   "\xE0\x40",
                                                   "\xFC\xFC",
                                                   "\x85\x40",
                                                   "\xA4\xA2",
                                                   "\x8E\xB1",
                                                   "\x8F\xB0\xA1",
                                                   "\xF0\x9F\x98\x80",
                                                   "\xE3\x81\x84",
                                                   "\xE3\x81",
                                                   "\xED\xA0\x80",
                                                   "\xC0\x80",
                                                   "\xE0\x80\xAF",
                                                   "\xF4\x90\x80\x80",
                                                   "\xC2\xA5",
                                                   "\xEF\xBB\xBF",
                                                   "\x00\xD8",
                                                   "\x3D\xD8\x00\xDE",
                                                   "\x00\xDC",
                                                   "\x42\x30",
                                                   "\x30\x42",
                                                   "\xE3\x80\x9C",
                                                   "\xE2\x88\x92",
                                                   "\xE2\x80\x94",
                                                   "\xE2\x80\x96",
                                                   std::string("\0", 1)};
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  while (text.size() < size) text += kPieces[pick(*random)];
  return text;
}

TEST(TableConverter, GivesTheSystemConvertersBytesAndReplacements) {
  const struct {
    const char* to;
    const char* from;
    const char* replacement;
  } cases[] = {
      {kShiftJisCharset, kUtf8Charset, "\x81\xAC"},
      {kShiftJisCharset, kEucJpCharset, "\x81\xAC"},
      {kShiftJisCharset, kUtf16LeCharset, "\x81\xAC"},
      {kShiftJisCharset, kUtf16BeCharset, "\x81\xAC"},
      {kUtf8Charset, kShiftJisCharset, "?"},
      {kEucJpCharset, kShiftJisCharset, "?"},
  };
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
#ifdef _WIN32
    // Windows' EUC-JP and UTF-16 decoders, handed a whole text with broken
    // characters in it, answer otherwise than a character at a time (they
    // take bytes around a broken character along): no whole-text answer to
    // compare with.
    if (std::string_view(c.to) == kShiftJisCharset &&
        std::string_view(c.from) != kUtf8Charset) {
      continue;
    }
#endif
    for (int round = 0; round < 40; ++round) {
      const std::string text = RandomText(&random, 300);
      std::vector<std::size_t> cuts;
      if (round % 2 == 1) {
        std::uniform_int_distribution<std::size_t> size(0, 7);
        for (int i = 0; i < 60; ++i) cuts.push_back(size(random));
      }
      auto system = Converter::Open(c.to, c.from, c.replacement);
      auto table = TableConverter::Open(c.to, c.from, c.replacement);
      ASSERT_TRUE(system && table);
      // The system's answer for the whole text; in pieces the table gives
      // the same (the system itself, handed a character cut at a piece's
      // end, may refuse it there).
      const Converted want = ConvertInPieces(system.get(), text, {});
      const Converted got = ConvertInPieces(table.get(), text, cuts);
      ASSERT_EQ(got.out, want.out) << "round " << round;
      ASSERT_EQ(got.replaced, want.replaced) << "round " << round;
    }
  }
}

TEST(TableConverter, AsksTheSystemOncePerDistinctCharacter) {
  auto table = TableConverter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "いく😀\n";
  std::string out;
  std::vector<Replacement> replaced;
  table->Convert(text, &out, &replaced);
  table->Finish(&out, &replaced);
  EXPECT_EQ(table->system_conversions(), 3u);  // い, く and 😀
  EXPECT_EQ(replaced.size(), 1000u);
  EXPECT_EQ(out.substr(0, 7), std::string("いく〓"_sj) + "\n");
}

TEST(TableConverter, TakesKnownCharactersInTheTightLoops) {
  const std::string utf8 = "へ行く来る\t\"ｱ\"\r\n";
  // ｱ (half-width) is one byte in Shift_JIS, which the pair table leaves
  // to the general way.
  const std::string sjis("へ行く来る\t\"\"\r\n"_sj);
  const struct {
    const char* to;
    const char* from;
    std::string line;
  } cases[] = {{kShiftJisCharset, kUtf8Charset, utf8},
               {kUtf8Charset, kShiftJisCharset, sjis}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto table = TableConverter::Open(c.to, c.from, "?", true);
    auto system = Converter::Open(c.to, c.from, "?");
    ASSERT_TRUE(table && system);
    std::string text;
    for (int i = 0; i < 100; ++i) text += c.line;
    // The first line teaches the tables; the rest goes the tight way.
    const Converted got = ConvertInPieces(table.get(), text, {});
    EXPECT_EQ(got.out, ConvertInPieces(system.get(), text, {}).out);
    EXPECT_GE(table->fast_bytes(), text.size() - c.line.size());
  }
}

// A refused character is remembered by itself: one that its neighbours'
// bits stand beside (32 code points away, or next to it) still converts.
TEST(TableConverter, ARefusedCharacterRefusesNoOther) {
  const struct {
    const char* refused;
    const char* converted;
  } cases[] = {
      {"\u4E20", "\u4E00"},  // 丠 refused, 一 32 below
      {"\u4E06", "\u4E26"},  // 32 above: 並
      {"\u4E20", "\u4E21"},  // next to it: 両
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.converted);
    auto table = TableConverter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj);
    auto system = Converter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj);
    ASSERT_TRUE(table && system);
    const std::string text = std::string(c.refused) + "\n" + c.converted +
                             "\n" + c.refused + c.converted + "\n";
    const Converted want = ConvertInPieces(system.get(), text, {});
    const Converted got = ConvertInPieces(table.get(), text, {});
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.replaced, want.replaced);
    EXPECT_EQ(got.replaced.size(), 2u);
  }
}

TEST(TableConverter, ComposesKanaWithCombiningMarks) {
  const struct {
    const char* from;
    std::string text;
  } cases[] = {
      // か゛ぱ゜フ゛ヴ(ウ゛) ゝ゛ and a mark that composes nothing: あ゛.
      {kUtf8Charset,
       "\xE3\x81\x8B\xE3\x82\x99\xE3\x81\xAF\xE3\x82\x9A\xE3\x83\x95\xE3\x82"
       "\x99\xE3\x82\xA6\xE3\x82\x99\xE3\x82\x9D\xE3\x82\x99\xE3\x81\x82\xE3"
       "\x82\x99"},
      {kUtf16LeCharset, std::string("\x4B\x30\x99\x30\x6F\x30\x9A\x30\xD5\x30"
                                    "\x99\x30\xA6\x30\x99\x30\x9D\x30\x99\x30"
                                    "\x42\x30\x99\x30",
                                    24)},
      {kUtf16BeCharset, std::string("\x30\x4B\x30\x99\x30\x6F\x30\x9A\x30\xD5"
                                    "\x30\x99\x30\xA6\x30\x99\x30\x9D\x30\x99"
                                    "\x30\x42\x30\x99",
                                    24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    // Whole, and a byte at a time (a mark may come in the next piece).
    for (std::size_t piece : {c.text.size(), std::size_t{1}}) {
      auto table =
          TableConverter::Open(kShiftJisCharset, c.from, "〓"_sj, true);
      std::string out;
      std::vector<Replacement> replaced;
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        table->Convert(std::string_view(c.text).substr(at, piece), &out,
                       &replaced);
      }
      table->Finish(&out, &replaced);
      // ゛ (U+3099) alone has no Shift_JIS code.
      EXPECT_EQ(
          out,
          "\x82\xAA\x82\xCF\x83\x75\x83\x94\x81\x55\x82\xA0\x81\xAC");  // がぱブヴゞあ〓
      EXPECT_EQ(replaced.size(), 1u);
    }
  }
}

// Kana the table knows are taken by the tight loop; one that a mark
// follows, here or at the start of the next piece, still composes with it.
TEST(TableConverter, KnownKanaStillComposeWithTheirMarks) {
  // か゛ き ぱ(は゜) ふ ウ゛ あ゛ and a kana at the very end: く.
  const std::string text =
      "\xE3\x81\x8B\xE3\x82\x99\xE3\x81\x8D\xE3\x81\xAF\xE3\x82\x9A\xE3\x81"
      "\xB5\xE3\x82\xA6\xE3\x82\x99\xE3\x81\x82\xE3\x82\x99\tx\xE3\x81\x8F";
  const std::string want = std::string("がきぱふヴあ"_sj) + "\x81\xAC" + "\tx" +
                           std::string("く"_sj);
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    SCOPED_TRACE(piece);
    auto table =
        TableConverter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj, true);
    ASSERT_TRUE(table);
    std::string taught;
    table->Convert("かきはふウあく\tx", &taught);
    const std::uint64_t fast_before = table->fast_bytes();
    std::string out;
    std::vector<Replacement> replaced;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      table->Convert(std::string_view(text).substr(at, piece), &out, &replaced);
    }
    table->Finish(&out, &replaced);
    EXPECT_EQ(out, want);
    EXPECT_EQ(replaced.size(), 1u);  // the mark after あ
    // Whole, everything but the kana before marks, the lone mark and the
    // last kana goes the tight way.
    if (piece == text.size()) {
      EXPECT_GE(table->fast_bytes() - fast_before, 3u + 3u + 1u + 1u);
    }
  }
}

// The UTF-8 loop tries any lead of three bytes: an overlong form or a
// surrogate decodes to a code point its table never holds, and still goes
// the general way, though the characters those codes stand for are known.
TEST(TableConverter, OverlongFormsAndSurrogatesStayRefusedOnceTaught) {
  const std::string taught = "a/\xC2\xA5\xE3\x81\x82\xED\x9F\xBF\xEF\xBD\xB1\n";
  const std::string text =
      "\xE0\x80\xAF\xE0\x81\xA1\xE0\x82\xA5\xED\xA0\x80\xED\xBF\xBF"
      "\xED\x9F\xBF\xE0\xA0\x80\xE3\x81\x82\n";
  auto table =
      TableConverter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj, true);
  auto system = Converter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj);
  ASSERT_TRUE(table && system);
  const std::string both = taught + taught + text + text;
  const Converted want = ConvertInPieces(system.get(), both, {});
  const Converted got = ConvertInPieces(table.get(), both, {});
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.replaced, want.replaced);
}

// The converted bytes written in place are those appended, what the tight
// loop takes and what it leaves to the general way alike, and nothing is
// written past them but the few bytes of room asked for.
TEST(TableConverter, ConvertWholeAtWritesWhatConvertWholeAppends) {
  std::mt19937 random(11);
  auto table = TableConverter::Open(kUtf8Charset, kShiftJisCharset, "?");
  ASSERT_TRUE(table);
  constexpr std::size_t kSlack = 8;
  for (int round = 0; round < 200; ++round) {
    const std::string text = RandomText(&random, round % 40);
    std::string want;
    table->ConvertWhole(text, &want);
    std::string room(want.size() + kSlack + 16, '#');
    const std::size_t size = table->ConvertWholeAt(text, room.data());
    ASSERT_EQ(room.substr(0, size), want) << "round " << round;
    EXPECT_EQ(room.substr(want.size() + kSlack), std::string(16, '#'));
  }
  std::string room(64, '#');
  const std::string known("へ行く\t"_sj);
  table->ConvertWholeAt(known, room.data());  // teaches the table
  const std::uint64_t fast_before = table->fast_bytes();
  EXPECT_EQ(room.substr(0, table->ConvertWholeAt(known, room.data())),
            "へ行く\t");
  EXPECT_EQ(table->fast_bytes() - fast_before, known.size());
}

TEST(TableConverter, ComposedKanaTable) {
  EXPECT_EQ(ComposedKana(U'か', 0x3099), U'が');
  EXPECT_EQ(ComposedKana(U'ち', 0x3099), U'ぢ');
  EXPECT_EQ(ComposedKana(U'つ', 0x3099), U'づ');
  EXPECT_EQ(ComposedKana(U'ほ', 0x309A), U'ぽ');
  EXPECT_EQ(ComposedKana(U'ホ', 0x3099), U'ボ');
  EXPECT_EQ(ComposedKana(U'ワ', 0x3099), U'ヷ');
  EXPECT_EQ(ComposedKana(U'ヽ', 0x3099), U'ヾ');
  EXPECT_EQ(ComposedKana(U'ゔ', 0x3099), 0u);
  EXPECT_EQ(ComposedKana(U'か', 0x309A), 0u);
  EXPECT_EQ(ComposedKana(U'が', 0x3099), 0u);
  EXPECT_EQ(ComposedKana(U'わ', 0x3099), 0u);
  EXPECT_EQ(ComposedKana(U'な', 0x3099), 0u);
}

}  // namespace
}  // namespace moriven::platform
