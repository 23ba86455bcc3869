/*
 * Tests the recognition of special verbs on entries built by hand, and the two name lookups beside
 * it. Entry builds a WordEntry from kana and Kana turns the remaining codes back into text, so the
 * cases can be written as readable words. Accepted entries are checked for what was recognised and
 * for what is left after the cut, refused ones for a false return and an untouched result.
 * SpecialVerbCheck is run on two entries in a row to show that nothing carries over.
 */
#include "conjugation/verb_recognition.h"

#include <string>

#include <gtest/gtest.h>

#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

// An entry as the parser leaves it; reading given as kana, "/" marking a
// split (its character position becomes split_pos).
WordEntry Entry(std::string_view reading, std::string_view word,
                std::string_view word2, std::string_view pos) {
  WordEntry e;
  std::string kana(reading);
  if (auto slash = kana.find('/'); slash != std::string::npos) {
    // Two bytes make one kana and positions count from 1: in もって/いく the slash is at byte 6, so
    // split_pos is 6 / 2 + 1 = 4. An entry without a slash keeps the default.
    e.split_pos = static_cast<std::uint8_t>(slash / 2 + 1);
    kana.erase(slash, 1);
  }
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns one.
  EXPECT_TRUE(TextToReading(kana, &e.reading)) << kana;
  e.word = word;
  e.word2 = word2;
  e.pos_text = pos;
  return e;
}

std::string Kana(const ReadingCode& r) {
  return std::string(ReadingToText(r).view());
}

TEST(RecognizeSpecialVerbTest, AcceptedEntriesAreCutToTheirStem) {
  static const struct {
    WordEntry entry;
    VerbKind kind;
    bool kanji;
    std::uint16_t name_code;
    std::string_view reading, word;  // what remains
  } kCases[] = {
      {Entry("もっていく"_sj, "持って行く"_sj, "", "いく"_sj), kVerbIku, true,
       0, "もって"_sj, "持って"_sj},
      {Entry("でてゆく"_sj, "出てゆく"_sj, "", "ゆく"_sj), kVerbYuku, false, 0,
       "でて"_sj, "出て"_sj},
      {Entry("でてゆく"_sj, "出て行く"_sj, "", "ゆく"_sj), kVerbYuku, true, 0,
       "でて"_sj, "出て"_sj},
      {Entry("もってくる"_sj, "持って来る"_sj, "", "くる"_sj), kVerbKuru, true,
       0, "もって"_sj, "持って"_sj},
      {Entry("やってくる"_sj, "やってくる"_sj, "", "連用形＋.くる"_sj),
       kVerbKuru, false, 352, "やって"_sj, "やって"_sj},
      {Entry("べんきょうする"_sj, "勉強する"_sj, "", "する"_sj), kVerbSuru,
       false, 0, "べんきょう"_sj, "勉強"_sj},
      {Entry("もって/いく"_sj, "持って"_sj, "行く"_sj, "連語.いく"_sj),
       kVerbIku, true, 0, "もって"_sj, "持って"_sj},
      {Entry("き/する"_sj, "気"_sj, "する"_sj, "連語.する"_sj), kVerbSuru,
       false, 0, "き"_sj, "気"_sj},
      // The bare verb leaves an empty stem.
      {Entry("いく"_sj, "行く"_sj, "", "いく"_sj), kVerbIku, true, 0, "", ""},
      {Entry("する"_sj, "する"_sj, "", "拡張て＋.する"_sj), kVerbSuru, false,
       360, "", ""},
  };
  for (const auto& c : kCases) {
    // Recognition cuts the entry in place, so it works on a copy; the original is still needed for
    // the messages and the comparisons below.
    WordEntry e = c.entry;
    Recognition r;
    // A value no name has, so the cases expecting 0 pass only if recognition really writes it. For
    // a split entry 連語 is a prefix and not a name from the table, so its code is 0 as well.
    r.pos_name_code = 999;
    ASSERT_TRUE(RecognizeSpecialVerb(&e, &r)) << c.entry.word.view();
    EXPECT_EQ(r.verb_kind, c.kind) << c.entry.word.view();
    EXPECT_EQ(r.kanji_surface, c.kanji) << c.entry.word.view();
    EXPECT_EQ(r.pos_name_code, c.name_code) << c.entry.word.view();
    EXPECT_EQ(Kana(e.reading), c.reading) << c.entry.word.view();
    EXPECT_EQ(e.word.view(), c.word) << c.entry.word.view();
    // In a split entry the second word is the verb itself, so the cut leaves nothing of it.
    EXPECT_TRUE(e.word2.empty()) << c.entry.word.view();
    // split_pos outlives the cut: もって/いく keeps 4 although only three codes remain.
    EXPECT_EQ(e.split_pos, c.entry.split_pos) << c.entry.word.view();
    EXPECT_EQ(e.pos_text, c.entry.pos_text) << c.entry.word.view();
  }
}

// Each entry breaks one condition, including lengths too short to compare. In もって/いくぞ the first
// part has 3 codes, so the reading would need 3 + 2 = 5 but has 6, and it is refused although the
// second word is 行く.
TEST(RecognizeSpecialVerbTest, RefusedEntries) {
  static const struct {
    const char* why;
    WordEntry entry;
  } kCases[] = {
      {"連語 is no part-of-speech name",
       Entry("もっていく"_sj, "持って行く"_sj, "", "連語.いく"_sj)},
      {"split needs 連語. in front",
       Entry("もって/いく"_sj, "持って"_sj, "行く"_sj, "いく"_sj)},
      {"ゆく is not a written form of いく",
       Entry("もっていく"_sj, "持ってゆく"_sj, "", "いく"_sj)},
      {"reading does not end in the verb",
       Entry("もっていか"_sj, "持って行く"_sj, "", "いく"_sj)},
      {"name of another verb",
       Entry("もっていく"_sj, "持って行く"_sj, "", "くる"_sj)},
      {"not a verb name",
       Entry("もっていく"_sj, "持って行く"_sj, "", "来る"_sj)},
      {"verb name with more after it",
       Entry("もっていく"_sj, "持って行く"_sj, "", "いく "_sj)},
      {"empty part-of-speech text",
       Entry("もっていく"_sj, "持って行く"_sj, "", "")},
      {"half-width plus",
       Entry("やってくる"_sj, "やってくる"_sj, "", "連用形+.くる"_sj)},
      {"only the kana form of する",
       Entry("する"_sj, "スル"_sj, "", "する"_sj)},
      {"written form under four bytes", Entry("いく"_sj, "abc", "", "いく"_sj)},
      {"reading of one code", Entry("く"_sj, "行く"_sj, "", "いく"_sj)},
      {"split second part of one code",
       Entry("もっ/て"_sj, "持っ"_sj, "て"_sj, "連語.いく"_sj)},
      // As it stands the first part would not be all but the verb.
      {"split second part longer than the verb",
       Entry("もって/いくぞ"_sj, "持って"_sj, "行く"_sj, "連語.いく"_sj)},
      {"split second word not the verb",
       Entry("もって/いく"_sj, "持って"_sj, "行くぞ"_sj, "連語.いく"_sj)},
  };
  for (const auto& c : kCases) {
    WordEntry e = c.entry;
    Recognition r;
    // Set to something other than the default kVerbIku, which most of these entries name, so that
    // a stray write would be noticed.
    r.verb_kind = kVerbSuru;
    // Called without a RefusalReason, which is optional; the text in why only labels a failure and
    // is not compared with the cause. The entry is not checked afterwards, since a refusal may
    // leave it cut.
    EXPECT_FALSE(RecognizeSpecialVerb(&e, &r)) << c.why;
    EXPECT_EQ(r.verb_kind, kVerbSuru) << c.why;
  }
}

// The same check object takes both entries. The first sets 352 from 連用形＋, and the second, which
// has no name before the verb, must bring it back to 0.
TEST(RecognizeSpecialVerbTest, NameCodeBelongsToTheLatestEntry) {
  SpecialVerbCheck check;
  RefusalReason unused;
  WordEntry named =
      Entry("やってくる"_sj, "やってくる"_sj, "", "連用形＋.くる"_sj);
  WordEntry plain = Entry("もってくる"_sj, "持って来る"_sj, "", "くる"_sj);
  ASSERT_TRUE(check.Accept(&named, &unused));
  EXPECT_EQ(check.last().pos_name_code, 352);
  ASSERT_TRUE(check.Accept(&plain, &unused));
  EXPECT_EQ(check.last().pos_name_code, 0);
  EXPECT_TRUE(check.last().kanji_surface);
}

// Covers every name in the table, then near misses: a half-width plus, a missing plus, a trailing
// space and an empty name all give 0.
TEST(PosNameToCodeTest, ExactNamesOnly) {
  static const struct {
    std::string_view name;
    std::uint16_t code;
  } kCases[] = {
      {"体言終助詞"_sj, 284}, {"連用終助詞"_sj, 285},
      {"終止終助詞"_sj, 286}, {"連体終助詞"_sj, 287},
      {"高結合接尾"_sj, 306}, {"さ変名詞＋"_sj, 307},
      {"未然形＋"_sj, 351},   {"連用形＋"_sj, 352},
      {"終止形＋"_sj, 353},   {"連体形＋"_sj, 354},
      {"仮定形＋"_sj, 355},   {"命令形＋"_sj, 356},
      {"拡張の＋"_sj, 357},   {"拡張に＋"_sj, 358},
      {"拡張と＋"_sj, 359},   {"拡張て＋"_sj, 360},
      {"連用形+"_sj, 0},      {"連用形"_sj, 0},
      {"連用形＋ "_sj, 0},    {"", 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PosNameToCode(c.name), c.code) << c.name;
  // Pins the plus sign of the names to the full-width character, bytes 0x81 0x7B in Shift-JIS.
  EXPECT_EQ(std::string_view("\x81\x7B"), "＋"_sj);
}

TEST(FormCodeNameTest, NamesOfTheSevenCodes) {
  const std::string_view kNames[] = {"0",       "未然"_sj, "連用"_sj, "終止"_sj,
                                     "連体"_sj, "仮定"_sj, "命令"_sj};
  // Code 0 has the name "0", so an empty result means a code out of range, tested below with the
  // first such value and the largest.
  for (std::uint16_t code = 0; code < 7; ++code) {
    EXPECT_EQ(FormCodeName(code), kNames[code]) << code;
  }
  EXPECT_EQ(FormCodeName(7), "");
  EXPECT_EQ(FormCodeName(0xFFFF), "");
}

}  // namespace
}  // namespace moriven
