/*
 * Runs ExpandEntry on hand-built stems and on entries parsed from random word files, and checks
 * the forms and lines it hands to a sink. MakeStem builds the entry and recognition directly,
 * without the parser. Forms then keeps a copy of each form for checks field by field, while
 * Listing sends the same expansion through ListingSink and returns the bytes written. The random
 * test takes the longer path, from LineReader through NextEntry and CheckingRecognition to
 * ExpandEntry. It has no expected texts, so it compares each line with one that LineOf rebuilds
 * from the composed entry.
 */
#include "conjugation/expansion.h"
#include "conjugation/listing.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/reading_code.h"
#include "text/sjis_literal.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

// One AcceptForm call, held by value. ExpandEntry composes every row in the same entry, form and
// line objects, so a reference or view kept here would show a later row's contents.
struct Form {
  WordEntry entry;
  FormEntry form;
  std::string line;
};

class RecordingSink : public FormSink {
 public:
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view line) override {
    forms.push_back({entry, form, std::string(line)});
  }
  std::vector<Form> forms;
};

// A failed conversion is reported but does not stop the test, which goes on with whatever the
// conversion left in r.
ReadingCode Codes(std::string_view kana) {
  ReadingCode r;
  EXPECT_TRUE(TextToReading(kana, &r)) << kana;
  return r;
}

// The entry as recognition leaves it: stem (or first part) only.
struct Stem {
  WordEntry entry;
  Recognition recognition;
};

// A nonzero name_code makes an unsplit entry a named one. split counts reading codes from 1 and
// names the code that the "/" goes in front of; 0 means unsplit. With き and split 2 the "/" falls
// after 2 * (2 - 1) = 2 bytes of kana, which is the end of the stem.
Stem MakeStem(std::string_view reading, std::string_view word,
              std::string_view pos, VerbKind kind, bool kanji,
              std::uint16_t name_code = 0, std::uint8_t split = 0) {
  Stem s;
  s.entry.reading = Codes(reading);
  s.entry.word = word;
  s.entry.pos_text = pos;
  s.entry.split_pos = split;
  s.recognition.verb_kind = kind;
  s.recognition.kanji_surface = kanji;
  s.recognition.pos_name_code = name_code;
  return s;
}

std::string Listing(const Stem& stem, bool listing) {
  StringSink out;
  ListingSink sink(&out);
  Text255 current;
  ExpandEntry(stem.entry, stem.recognition, listing, &current, &sink);
  return out.bytes();
}

std::vector<Form> Forms(const Stem& stem, bool listing) {
  RecordingSink sink;
  Text255 current;
  ExpandEntry(stem.entry, stem.recognition, listing, &current, &sink);
  // The caller's line must still hold the last form's line when ExpandEntry returns. With no forms
  // there is nothing to compare, and back() on an empty vector would be undefined.
  if (!sink.forms.empty()) {
    EXPECT_EQ(current.view(), sink.forms.back().line);
  }
  return sink.forms;
}

// The result ends in CR LF, as the listing's output does. Recorded lines have no line end, so the
// tests append one before they compare.
std::string Line(std::string_view reading, std::string_view word,
                 std::string_view pos) {
  return std::string(reading) + "\t\"" + std::string(word) +
         "\":" + std::string(pos) + "\r\n";
}

// The caller puts the "/" into reading itself; only the one between the two written forms is added
// here.
std::string SplitLine(std::string_view reading, std::string_view word,
                      std::string_view word2, std::string_view pos) {
  return std::string(reading) + "\t\"" + std::string(word) + "\"/\"" +
         std::string(word2) + "\":" + std::string(pos) + "\r\n";
}

// The tables row for row, in the listing mode, are pinned by the listing's
// golden files (tests/data/listing/*.out), which list an entry of every
// verb; the tests here take the rows that show a rule.

TEST(ExpandEntryTest, UnsplitEntryInBothModes) {
  const Stem stem =
      MakeStem("もって"_sj, "持って"_sj, "いく"_sj, kVerbIku, true);
  const std::vector<Form> listed = Forms(stem, true);
  const std::vector<Form> normal = Forms(stem, false);
  // An ASSERT rather than an EXPECT, since the checks below index up to listed[17] and normal[15]
  // and must not run on shorter vectors.
  ASSERT_EQ(listed.size(), 18u);
  ASSERT_EQ(normal.size(), 16u);
  // A plain form, a colloquial one (form code 0) that both modes give, and
  // one that only the listing gives.
  EXPECT_EQ(listed[0].line + "\r\n",
            Line("もっていか"_sj, "持って行か"_sj, "拡.か行特別,80,未然"_sj));
  EXPECT_EQ(normal[0].line + "\r\n",
            Line("もっていか"_sj, "持って行か"_sj, "拡.(未然)"_sj));
  EXPECT_EQ(listed[2].line + "\r\n",
            Line("もっていきゃ"_sj, "持って行きゃ"_sj, "拡.か行特別,215,0"_sj));
  EXPECT_EQ(normal[2].line + "\r\n",
            Line("もっていきゃ"_sj, "持って行きゃ"_sj, "拡.(0)"_sj));
  EXPECT_EQ(listed[17].line + "\r\n",
            Line("もっていかにゃあ"_sj, "持って行かにゃあ"_sj,
                 "拡.か行特別,215,0"_sj));
  // The normal mode's forms are the listing's without its last rows.
  for (std::size_t n = 0; n < normal.size(); ++n) {
    EXPECT_EQ(normal[n].entry.reading, listed[n].entry.reading) << n;
    EXPECT_EQ(normal[n].entry.word, listed[n].entry.word) << n;
    EXPECT_EQ(normal[n].form.conn_code, listed[n].form.conn_code) << n;
  }
  // The listing sink writes each line and a line end.
  std::string lines;
  for (const Form& f : listed) lines += f.line + "\r\n";
  EXPECT_EQ(Listing(stem, true), lines);

  // What registration is handed in the normal mode.
  EXPECT_EQ(normal[0].entry.reading, Codes("もっていか"_sj));
  EXPECT_EQ(normal[0].entry.word, "持って行か"_sj);
  EXPECT_TRUE(normal[0].entry.word2.empty());
  EXPECT_EQ(normal[0].entry.split_pos, 0);
  EXPECT_EQ(normal[0].form.conn_code, 80);
  EXPECT_EQ(normal[0].form.form_code, 1);
  EXPECT_EQ(normal[15].form.conn_code, 86);
  EXPECT_EQ(normal[15].form.form_code, 2);
  // No name code was given, so the code from the table's row stays in each form.
  for (const Form& f : normal) EXPECT_EQ(f.form.pos_code, 66);
}

TEST(ExpandEntryTest, NamedEntryShowsItsNameAndRegistersItsCode) {
  const Stem stem = MakeStem("やって"_sj, "やって"_sj, "連用形＋.くる"_sj,
                             kVerbKuru, false, 352);
  const std::string listing = Listing(stem, true);
  const std::string normal = Listing(stem, false);
  // Only the name before the first "." of the entry's text is kept, so くる drops out. The listing
  // writes the name, a "." and the two codes without a conjugation class; the normal mode puts the
  // form's name in parentheses straight after it.
  EXPECT_EQ(listing.substr(0, listing.find('\n') + 1),
            Line("やってき"_sj, "やってき"_sj, "連用形＋.74,連用"_sj));
  EXPECT_NE(listing.find(
                Line("やってきた"_sj, "やってきた"_sj, "連用形＋.122,終止"_sj)),
            std::string::npos);
  EXPECT_NE(listing.find(Line("やってくりゃ"_sj, "やってくりゃ"_sj,
                              "連用形＋.215,0"_sj)),
            std::string::npos);
  EXPECT_EQ(normal.substr(0, normal.find('\n') + 1),
            Line("やってき"_sj, "やってき"_sj, "連用形＋(連用)"_sj));
  EXPECT_NE(
      normal.find(Line("やってきた"_sj, "やってきた"_sj, "連用形＋(終止)"_sj)),
      std::string::npos);
  EXPECT_EQ(normal.find("くりゃ"_sj), std::string::npos);
  // The name takes the place of the 拡 head, so that character must not turn up in any line.
  EXPECT_EQ(listing.find("拡"_sj), std::string::npos);

  const std::vector<Form> forms = Forms(stem, false);
  ASSERT_EQ(forms.size(), 7u);
  // The name's code replaces the table's in every form, though no line shows it.
  for (const Form& f : forms) EXPECT_EQ(f.form.pos_code, 352);
}

TEST(ExpandEntryTest, SplitEntryPutsTheSlashBeforeTheEnding) {
  const Stem ki =
      MakeStem("き"_sj, "気"_sj, "連語.する"_sj, kVerbSuru, false, 0, 2);
  const std::vector<Form> listed = Forms(ki, true);
  const std::vector<Form> normal = Forms(ki, false);
  ASSERT_EQ(listed.size(), 14u);
  ASSERT_EQ(normal.size(), 10u);
  EXPECT_EQ(listed[0].line + "\r\n",
            SplitLine("き/さ"_sj, "気"_sj, "さ"_sj,
                      "連.慣用句,慣用句,0 / さ変特別,65,未然"_sj));
  EXPECT_EQ(normal[0].line + "\r\n",
            SplitLine("き/さ"_sj, "気"_sj, "さ"_sj, "連.(未然)"_sj));
  EXPECT_EQ(listed[13].line + "\r\n",
            SplitLine("き/せにゃあ"_sj, "気"_sj, "せにゃあ"_sj,
                      "連.慣用句,慣用句,0 / さ変特別,215,0"_sj));

  const Stem motte =
      MakeStem("もって"_sj, "持って"_sj, "連語.いく"_sj, kVerbIku, true, 0, 4);
  const std::string listing = Listing(motte, true);
  EXPECT_EQ(listing.substr(0, listing.find('\n') + 1),
            SplitLine("もって/いか"_sj, "持って"_sj, "行か"_sj,
                      "連.慣用句,慣用句,0 / か行特別,80,未然"_sj));
  const std::vector<Form> forms = Forms(motte, false);
  ASSERT_EQ(forms.size(), 16u);
  EXPECT_EQ(forms[0].line + "\r\n", SplitLine("もって/いか"_sj, "持って"_sj,
                                              "行か"_sj, "連.(未然)"_sj));
  // The reading is composed whole even for a split entry. The written stem stays in word and the
  // ending goes to word2, so split_pos 4 still marks where the ending starts: after three codes,
  // or 6 bytes of kana.
  EXPECT_EQ(forms[0].entry.reading, Codes("もっていか"_sj));
  EXPECT_EQ(forms[0].entry.word, "持って"_sj);
  EXPECT_EQ(forms[0].entry.word2, "行か"_sj);
  EXPECT_EQ(forms[0].entry.split_pos, 4);
  EXPECT_EQ(forms[0].form.pos_code, 66);
}

TEST(ExpandEntryTest, FormsPerVerbInBothModes) {
  static const struct {
    VerbKind kind;
    std::size_t normal, listing;
  } kCases[] = {
      {kVerbIku, 16, 18},
      {kVerbYuku, 15, 17},
      {kVerbKuru, 7, 11},
      {kVerbSuru, 10, 14},
  };
  for (const auto& c : kCases) {
    const Stem stem = MakeStem("あ"_sj, "字"_sj, "", c.kind, false);
    EXPECT_EQ(Forms(stem, false).size(), c.normal) << c.kind;
    EXPECT_EQ(Forms(stem, true).size(), c.listing) << c.kind;
  }
}

TEST(ExpandEntryTest, EmptyStemListsTheBareForms) {
  const Stem stem = MakeStem("", "", "いく"_sj, kVerbIku, true);
  const std::string listing = Listing(stem, true);
  EXPECT_EQ(listing.substr(0, listing.find('\n') + 1),
            Line("いか"_sj, "行か"_sj, "拡.か行特別,80,未然"_sj));
}

TEST(ExpandEntryTest, LongStemIsCutWithTheComposedFields) {
  // 28 stem codes and いかにゃあ: 33 codes, cut to 32. A written stem of 56
  // bytes and 行かにゃあ: 66 bytes, cut to 64.
  std::string reading, word;
  for (int i = 0; i < 28; ++i) {
    reading += "あ"_sj;
    word += "字"_sj;
  }
  const Stem stem = MakeStem(reading, word, "いく"_sj, kVerbIku, true);
  const std::vector<Form> forms = Forms(stem, true);
  ASSERT_EQ(forms.size(), 18u);
  // The cut drops just the final あ, one code of the reading and two bytes of the word, so both end
  // on a whole character.
  EXPECT_EQ(forms[17].entry.reading,
            Codes(reading + std::string("いかにゃ"_sj)));
  EXPECT_EQ(forms[17].entry.word, word + std::string("行かにゃ"_sj));
  EXPECT_EQ(forms[17].line + "\r\n",
            Line(reading + std::string("いかにゃ"_sj),
                 word + std::string("行かにゃ"_sj), "拡.か行特別,215,0"_sj));

  // Split: the "/" makes the kana 65 bytes, and it stays whole.
  const Stem split =
      MakeStem(reading, word, "連語.いく"_sj, kVerbIku, false, 0, 29);
  // Here the written ending is not appended to the 56-byte stem but stands alone in word2, so it
  // keeps its last あ while the reading loses its own.
  const std::vector<Form> split_forms = Forms(split, true);
  EXPECT_EQ(
      split_forms[17].line + "\r\n",
      SplitLine(reading + std::string("/いかにゃ"_sj), word, "いかにゃあ"_sj,
                "連.慣用句,慣用句,0 / か行特別,215,0"_sj));
}

// The word-file line of a composed entry, built from its fields, without
// its line end.
std::string LineOf(const WordEntry& entry) {
  // Nothing is cut to 255 bytes here, so a match with a form's line also shows that the line lost
  // nothing.
  std::string kana(ReadingToText(entry.reading).view());
  std::string line;
  if (entry.split_pos == 0) {
    line = Line(kana, entry.word, entry.pos_text);
  } else {
    // Each code is two bytes of kana, so split_pos 4 inserts the "/" at byte 6. The min keeps the
    // position within the string, as insert throws beyond its end.
    kana.insert(std::min<std::size_t>(2u * (entry.split_pos - 1u), kana.size()),
                "/");
    line = SplitLine(kana, entry.word, entry.word2, entry.pos_text);
  }
  return line.substr(0, line.size() - 2);
}

// Checks what the parser delivers, then recognises it.
class CheckingRecognition : public EntryCheck {
 public:
  // The checks come before recognition, which may change the entry. A split_pos from 2 up to the
  // reading's size leaves at least one code on either side of the "/".
  bool Accept(WordEntry* entry, RefusalReason* why) override {
    EXPECT_EQ(entry->word2.empty(), entry->split_pos == 0);
    EXPECT_LE(entry->reading.size(), 30u);
    if (entry->split_pos != 0) {
      EXPECT_GE(entry->split_pos, 2);
      EXPECT_LE(entry->split_pos, entry->reading.size());
    }
    return verbs.Accept(entry, why);
  }
  // Open to the test, which takes the recognition of the entry just accepted from verbs.last().
  SpecialVerbCheck verbs;
};

// Word files made of the bytes that matter to the syntax, whole and damaged:
// every accepted entry expands into lines of at most 255 bytes.
TEST(ExpandEntryTest, DamagedWordFilesAreReadSafely) {
  // Some pieces are lone Shift_JIS lead bytes such as 0x81, which may take the first byte of the
  // next piece as their second.
  const std::string pieces[] = {
      "\t",
      "\"",
      "\"\"",
      "/",
      ":",
      ".",
      ";",
      "\r",
      "\n",
      "\r\n",
      "\x1a",
      "\x81",
      "\x82",
      "\xE0",
      "\xFC",
      "\xA0",
      "x",
      " ",
      std::string("いく"_sj),
      std::string("ゆく"_sj),
      std::string("くる"_sj),
      std::string("する"_sj),
      std::string("行く"_sj),
      std::string("来る"_sj),
      std::string("もって"_sj),
      std::string("連語."_sj),
      std::string("連用形＋."_sj),
      std::string(40, 'a'),
      std::string("あいうえおかきくけこさしすせそたちつてと"_sj)};
  const std::string good =
      std::string("もっていく\t\"持って行く\":いく\r\n"_sj) +
      std::string("き/する\t\"気\"/\"する\":連語.する\r\n"_sj);
  // The seed is fixed and the generator's sequence is set by the standard, so a failing file comes
  // up again on the next run.
  std::mt19937 random(20261220);
  // Summed over all files, because the checks on forms pass without testing anything when no entry
  // is accepted.
  std::size_t forms = 0;
  for (int file = 0; file < 3000; ++file) {
    // Every third file starts with two good lines and later has one byte overwritten, anywhere in
    // it. The others are made of pieces alone and may be empty, since count can be 0.
    std::string bytes = file % 3 == 0 ? good : "";
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      bytes += pieces[random() % std::size(pieces)];
    }
    if (file % 3 == 0 && !bytes.empty()) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    MemoryByteSource source(bytes);
    LineReader reader(&source);
    StringSink out;
    Text255 current;
    CheckingRecognition check;
    RecordingSink sink;
    WordEntry entry;
    while (!reader.AtEnd()) {
      if (NextEntry(&reader, &current, &out, &check, &entry)) {
        // Alternating by 2 while the good start comes by 3 gives both kinds of file both modes:
        // file 0 is listed, file 3 is expanded in the normal mode.
        const bool listing = file % 2 == 0;
        ExpandEntry(entry, check.verbs.last(), listing, &current, &sink);
      }
    }
    for (const Form& f : sink.forms) {
      EXPECT_LE(f.line.size(), 255u);
      // A row without a form has an empty reading and must be skipped, never handed on.
      EXPECT_FALSE(f.form.reading.empty());
      EXPECT_EQ(f.line, LineOf(f.entry));
    }
    forms += sink.forms.size();
  }
  EXPECT_GT(forms, 1000u);  // the run did reach the expansion
}

}  // namespace
}  // namespace moriven
