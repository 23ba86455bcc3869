#include "conjugation/expansion.h"
#include "conjugation/listing.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/reading_code.h"
#include "wordfile/word_line.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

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

Stem MakeStem(std::string_view reading, std::string_view word,
              std::string_view pos, VerbKind kind, bool kanji,
              std::uint16_t name_code = 0, std::uint8_t split = 0) {
  Stem s;
  s.entry.Reading = Codes(reading);
  s.entry.Word = word;
  s.entry.PosText = pos;
  s.entry.SplitPos = split;
  s.recognition.verb_kind = kind;
  s.recognition.kanji_surface = kanji;
  s.recognition.pos_name_code = name_code;
  return s;
}

std::string Listing(const Stem& stem, bool extra) {
  StringSink out;
  ListingSink sink(&out);
  Text255 current;
  ExpandEntry(stem.entry, stem.recognition, extra, &current, &sink);
  return out.bytes();
}

std::vector<Form> Forms(const Stem& stem, bool extra) {
  RecordingSink sink;
  Text255 current;
  ExpandEntry(stem.entry, stem.recognition, extra, &current, &sink);
  if (!sink.forms.empty()) {
    EXPECT_EQ(current.view(), sink.forms.back().line);
  }
  return sink.forms;
}

std::string Line(std::string_view reading, std::string_view word,
                 std::string_view pos) {
  return std::string(reading) + "\t\"" + std::string(word) + "\":" +
         std::string(pos) + "\r\n";
}

std::string SplitLine(std::string_view reading, std::string_view word,
                      std::string_view word2, std::string_view pos) {
  return std::string(reading) + "\t\"" + std::string(word) + "\"/\"" +
         std::string(word2) + "\":" + std::string(pos) + "\r\n";
}

struct Row {
  std::string_view reading, word, extra_pos, normal_pos;  // empty: no form
};

std::string Expected(const std::vector<Row>& rows, bool extra) {
  std::string s;
  for (const Row& r : rows) {
    if (extra) {
      s += Line(r.reading, r.word, r.extra_pos);
    } else if (!r.normal_pos.empty()) {
      s += Line(r.reading, r.word, r.normal_pos);
    }
  }
  return s;
}

TEST(ExpandEntryTest, MotteikuListsEveryRow) {
  const std::vector<Row> rows = {
      {"もっていか"_sj, "持って行か"_sj, "拡.か行特別,80,未然"_sj, "拡.(未然)"_sj},
      {"もっていき"_sj, "持って行き"_sj, "拡.か行特別,84,連用"_sj, "拡.(連用)"_sj},
      {"もっていきゃ"_sj, "持って行きゃ"_sj, "拡.か行特別,215,0"_sj, "拡.(0)"_sj},
      {"もっていきゃあ"_sj, "持って行きゃあ"_sj, "拡.か行特別,215,0"_sj,
       "拡.(0)"_sj},
      {"もっていけ"_sj, "持って行け"_sj, "拡.か行特別,92,連用"_sj, "拡.(連用)"_sj},
      {"もっていけ"_sj, "持って行け"_sj, "拡.か行特別,91,未然"_sj, "拡.(未然)"_sj},
      {"もっていけ"_sj, "持って行け"_sj, "拡.か行特別,90,命令"_sj, "拡.(命令)"_sj},
      {"もっていけ"_sj, "持って行け"_sj, "拡.か行特別,89,仮定"_sj, "拡.(仮定)"_sj},
      {"もっていく"_sj, "持って行く"_sj, "拡.か行特別,88,連体"_sj, "拡.(連体)"_sj},
      {"もっていく"_sj, "持って行く"_sj, "拡.か行特別,87,終止"_sj, "拡.(終止)"_sj},
      {"もっていけよ"_sj, "持って行けよ"_sj, "拡.か行特別,97,命令"_sj,
       "拡.(命令)"_sj},
      {"もっていける"_sj, "持って行ける"_sj, "拡.か行特別,94,連体"_sj,
       "拡.(連体)"_sj},
      {"もっていける"_sj, "持って行ける"_sj, "拡.か行特別,93,終止"_sj,
       "拡.(終止)"_sj},
      {"もっていけれ"_sj, "持って行けれ"_sj, "拡.か行特別,95,仮定"_sj,
       "拡.(仮定)"_sj},
      {"もっていこ"_sj, "持って行こ"_sj, "拡.か行特別,81,未然"_sj, "拡.(未然)"_sj},
      {"もっていっ"_sj, "持って行っ"_sj, "拡.か行特別,86,連用"_sj, "拡.(連用)"_sj},
      {"もっていかにゃ"_sj, "持って行かにゃ"_sj, "拡.か行特別,215,0"_sj, ""},
      {"もっていかにゃあ"_sj, "持って行かにゃあ"_sj, "拡.か行特別,215,0"_sj, ""},
  };
  const Stem stem = MakeStem("もって"_sj, "持って"_sj, "いく"_sj, kVerbIku, true);
  EXPECT_EQ(Listing(stem, true), Expected(rows, true));
  EXPECT_EQ(Listing(stem, false), Expected(rows, false));

  // What registration is handed in the normal mode.
  const std::vector<Form> forms = Forms(stem, false);
  ASSERT_EQ(forms.size(), 16u);
  EXPECT_EQ(forms[0].entry.Reading, Codes("もっていか"_sj));
  EXPECT_EQ(forms[0].entry.Word, "持って行か"_sj);
  EXPECT_TRUE(forms[0].entry.Word2.empty());
  EXPECT_EQ(forms[0].entry.SplitPos, 0);
  EXPECT_EQ(forms[0].line + "\r\n", Line(rows[0].reading, rows[0].word,
                                         rows[0].normal_pos));
  const std::uint16_t kConn[] = {80, 84, 215, 215, 92, 91, 90, 89,
                                 88, 87, 97,  94,  93, 95, 81, 86};
  const std::uint16_t kFormCode[] = {1, 2, 0, 0, 2, 1, 6, 5,
                                     4, 3, 6, 4, 3, 5, 1, 2};
  for (std::size_t n = 0; n < forms.size(); ++n) {
    EXPECT_EQ(forms[n].form.PosCode, 66) << n;
    EXPECT_EQ(forms[n].form.ConnCode, kConn[n]) << n;
    EXPECT_EQ(forms[n].form.FormCode, kFormCode[n]) << n;
  }
}

// The whole listing of the other verbs, from a stem and each row's ending.
struct Ending {
  std::string_view reading, surface, codes;  // codes: ",conn,form"
  bool extra_only;
};

std::string ListingOf(std::string_view reading, std::string_view word,
                      std::string_view tag, const std::vector<Ending>& rows,
                      bool extra) {
  std::string s;
  for (const Ending& e : rows) {
    if (e.extra_only && !extra) continue;
    std::string pos;
    if (extra) {
      pos = std::string("拡."_sj) + std::string(tag) + std::string(e.codes);
    } else {
      std::string_view name = e.codes.substr(e.codes.rfind(',') + 1);
      pos = std::string("拡.("_sj) + std::string(name) + ")";
    }
    s += Line(std::string(reading) + std::string(e.reading),
              std::string(word) + std::string(e.surface), pos);
  }
  return s;
}

TEST(ExpandEntryTest, DeteyukuListsEveryRow) {
  const std::vector<Ending> rows = {
      {"ゆか"_sj, "ゆか"_sj, ",80,未然"_sj, false},
      {"ゆき"_sj, "ゆき"_sj, ",84,連用"_sj, false},
      {"ゆきゃ"_sj, "ゆきゃ"_sj, ",215,0", false},
      {"ゆきゃあ"_sj, "ゆきゃあ"_sj, ",215,0", false},
      {"ゆく"_sj, "ゆく"_sj, ",88,連体"_sj, false},
      {"ゆく"_sj, "ゆく"_sj, ",87,終止"_sj, false},
      {"ゆけ"_sj, "ゆけ"_sj, ",92,連用"_sj, false},
      {"ゆけ"_sj, "ゆけ"_sj, ",91,未然"_sj, false},
      {"ゆけ"_sj, "ゆけ"_sj, ",90,命令"_sj, false},
      {"ゆけ"_sj, "ゆけ"_sj, ",89,仮定"_sj, false},
      {"ゆけよ"_sj, "ゆけよ"_sj, ",97,命令"_sj, false},
      {"ゆける"_sj, "ゆける"_sj, ",94,連体"_sj, false},
      {"ゆける"_sj, "ゆける"_sj, ",93,終止"_sj, false},
      {"ゆけれ"_sj, "ゆけれ"_sj, ",95,仮定"_sj, false},
      {"ゆこ"_sj, "ゆこ"_sj, ",81,未然"_sj, false},
      {"ゆかにゃ"_sj, "ゆかにゃ"_sj, ",215,0", true},
      {"ゆかにゃあ"_sj, "ゆかにゃあ"_sj, ",215,0", true},
  };
  const Stem stem = MakeStem("でて"_sj, "出て"_sj, "ゆく"_sj, kVerbYuku, false);
  for (bool extra : {true, false}) {
    EXPECT_EQ(Listing(stem, extra),
              ListingOf("でて"_sj, "出て"_sj, "か行特別"_sj, rows, extra))
        << extra;
  }
  // Spot rows, spelt out.
  const std::string extra = Listing(stem, true);
  EXPECT_NE(extra.find(Line("でてゆく"_sj, "出てゆく"_sj, "拡.か行特別,88,連体"_sj)),
            std::string::npos);
  EXPECT_NE(extra.find(Line("でてゆかにゃ"_sj, "出てゆかにゃ"_sj,
                            "拡.か行特別,215,0"_sj)),
            std::string::npos);
}

TEST(ExpandEntryTest, MottekuruListsEveryRow) {
  const std::vector<Ending> rows = {
      {"き"_sj, "来"_sj, ",74,連用"_sj, false},
      {"きた"_sj, "来た"_sj, ",122,終止"_sj, false},
      {"くる"_sj, "来る"_sj, ",76,連体"_sj, false},
      {"くる"_sj, "来る"_sj, ",75,終止"_sj, false},
      {"くれ"_sj, "来れ"_sj, ",77,仮定"_sj, false},
      {"こ"_sj, "来"_sj, ",73,未然"_sj, false},
      {"こい"_sj, "来い"_sj, ",78,命令"_sj, false},
      {"くりゃ"_sj, "来りゃ"_sj, ",215,0", true},
      {"くりゃあ"_sj, "来りゃあ"_sj, ",215,0", true},
      {"こにゃ"_sj, "来にゃ"_sj, ",215,0", true},
      {"こにゃあ"_sj, "来にゃあ"_sj, ",215,0", true},
  };
  const Stem stem = MakeStem("もって"_sj, "持って"_sj, "くる"_sj, kVerbKuru, true);
  for (bool extra : {true, false}) {
    EXPECT_EQ(Listing(stem, extra),
              ListingOf("もって"_sj, "持って"_sj, "か変特別"_sj, rows, extra))
        << extra;
  }
}

TEST(ExpandEntryTest, NamedEntryShowsItsNameAndRegistersItsCode) {
  const Stem stem = MakeStem("やって"_sj, "やって"_sj, "連用形＋.くる"_sj,
                             kVerbKuru, false, 352);
  const std::string extra = Listing(stem, true);
  const std::string normal = Listing(stem, false);
  EXPECT_EQ(extra.substr(0, extra.find('\n') + 1),
            Line("やってき"_sj, "やってき"_sj, "連用形＋.74,連用"_sj));
  EXPECT_NE(extra.find(Line("やってきた"_sj, "やってきた"_sj,
                            "連用形＋.122,終止"_sj)),
            std::string::npos);
  EXPECT_NE(extra.find(Line("やってくりゃ"_sj, "やってくりゃ"_sj,
                            "連用形＋.215,0"_sj)),
            std::string::npos);
  EXPECT_EQ(normal.substr(0, normal.find('\n') + 1),
            Line("やってき"_sj, "やってき"_sj, "連用形＋(連用)"_sj));
  EXPECT_NE(normal.find(Line("やってきた"_sj, "やってきた"_sj,
                             "連用形＋(終止)"_sj)),
            std::string::npos);
  EXPECT_EQ(normal.find("くりゃ"_sj), std::string::npos);
  EXPECT_EQ(extra.find("拡"_sj), std::string::npos);

  const std::vector<Form> forms = Forms(stem, false);
  ASSERT_EQ(forms.size(), 7u);
  for (const Form& f : forms) EXPECT_EQ(f.form.PosCode, 352);
}

TEST(ExpandEntryTest, SplitEntryPutsTheSlashBeforeTheEnding) {
  const Stem ki = MakeStem("き"_sj, "気"_sj, "連語.する"_sj, kVerbSuru, false, 0, 2);
  const std::string_view kPhrase = "連.慣用句,慣用句,0 / さ変特別"_sj;
  const std::vector<Ending> rows = {
      {"さ"_sj, "さ"_sj, ",65,未然"_sj, false},
      {"し"_sj, "し"_sj, ",64,未然"_sj, false},
      {"し"_sj, "し"_sj, ",67,連用"_sj, false},
      {"しろ"_sj, "しろ"_sj, ",71,命令"_sj, false},
      {"しろよ"_sj, "しろよ"_sj, ",97,命令"_sj, false},
      {"する"_sj, "する"_sj, ",68,終止"_sj, false},
      {"する"_sj, "する"_sj, ",69,連体"_sj, false},
      {"すれ"_sj, "すれ"_sj, ",70,仮定"_sj, false},
      {"せ"_sj, "せ"_sj, ",66,未然"_sj, false},
      {"せよ"_sj, "せよ"_sj, ",72,命令"_sj, false},
      {"すりゃ"_sj, "すりゃ"_sj, ",215,0", true},
      {"すりゃあ"_sj, "すりゃあ"_sj, ",215,0", true},
      {"せにゃ"_sj, "せにゃ"_sj, ",215,0", true},
      {"せにゃあ"_sj, "せにゃあ"_sj, ",215,0", true},
  };
  for (bool extra : {true, false}) {
    std::string expected;
    for (const Ending& e : rows) {
      if (e.extra_only && !extra) continue;
      std::string_view name = e.codes.substr(e.codes.rfind(',') + 1);
      std::string pos = extra ? std::string(kPhrase) + std::string(e.codes)
                              : std::string("連.("_sj) + std::string(name) + ")";
      expected += SplitLine(std::string("き/"_sj) + std::string(e.reading),
                            "気"_sj, e.surface, pos);
    }
    EXPECT_EQ(Listing(ki, extra), expected) << extra;
  }
  const std::string extra = Listing(ki, true);
  EXPECT_EQ(extra.substr(0, extra.find('\n') + 1),
            SplitLine("き/さ"_sj, "気"_sj, "さ"_sj,
                      "連.慣用句,慣用句,0 / さ変特別,65,未然"_sj));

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
  EXPECT_EQ(forms[0].entry.Reading, Codes("もっていか"_sj));
  EXPECT_EQ(forms[0].entry.Word, "持って"_sj);
  EXPECT_EQ(forms[0].entry.Word2, "行か"_sj);
  EXPECT_EQ(forms[0].entry.SplitPos, 4);
  EXPECT_EQ(forms[0].form.PosCode, 66);
}

TEST(ExpandEntryTest, FormsPerVerbInBothModes) {
  static const struct {
    VerbKind kind;
    std::size_t normal, extra;
  } kCases[] = {
      {kVerbIku, 16, 18}, {kVerbYuku, 15, 17}, {kVerbKuru, 7, 11}, {kVerbSuru, 10, 14},
  };
  for (const auto& c : kCases) {
    const Stem stem = MakeStem("あ"_sj, "字"_sj, "", c.kind, false);
    EXPECT_EQ(Forms(stem, false).size(), c.normal) << c.kind;
    EXPECT_EQ(Forms(stem, true).size(), c.extra) << c.kind;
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
  EXPECT_EQ(forms[17].entry.Reading, Codes(reading + std::string("いかにゃ"_sj)));
  EXPECT_EQ(forms[17].entry.Word, word + std::string("行かにゃ"_sj));
  EXPECT_EQ(forms[17].line + "\r\n",
            Line(reading + std::string("いかにゃ"_sj),
                 word + std::string("行かにゃ"_sj), "拡.か行特別,215,0"_sj));

  // Split: the "/" makes the kana 65 bytes, and it stays whole.
  const Stem split = MakeStem(reading, word, "連語.いく"_sj, kVerbIku, false, 0, 29);
  const std::vector<Form> split_forms = Forms(split, true);
  EXPECT_EQ(split_forms[17].line + "\r\n",
            SplitLine(reading + std::string("/いかにゃ"_sj), word,
                      "いかにゃあ"_sj,
                      "連.慣用句,慣用句,0 / か行特別,215,0"_sj));
}

// Checks what the parser delivers, then recognises it.
class CheckingRecognition : public EntryCheck {
 public:
  bool Accept(WordEntry* entry, RefusalReason* why) override {
    EXPECT_EQ(entry->Word2.empty(), entry->SplitPos == 0);
    EXPECT_LE(entry->Reading.size(), 30u);
    if (entry->SplitPos != 0) {
      EXPECT_GE(entry->SplitPos, 2);
      EXPECT_LE(entry->SplitPos, entry->Reading.size());
    }
    return verbs.Accept(entry, why);
  }
  SpecialVerbCheck verbs;
};

// Word files made of the bytes that matter to the syntax, whole and damaged:
// every accepted entry expands into lines of at most 255 bytes.
TEST(ExpandEntryTest, DamagedWordFilesAreReadSafely) {
  const std::string pieces[] = {
      "\t", "\"", "\"\"", "/", ":", ".", ";", "\r", "\n", "\r\n", "\x1a",
      "\x81", "\x82", "\xE0", "\xFC", "\xA0", "x", " ",
      std::string("いく"_sj), std::string("ゆく"_sj), std::string("くる"_sj),
      std::string("する"_sj), std::string("行く"_sj), std::string("来る"_sj),
      std::string("もって"_sj), std::string("連語."_sj),
      std::string("連用形＋."_sj), std::string(40, 'a'),
      std::string("あいうえおかきくけこさしすせそたちつてと"_sj)};
  const std::string good = std::string("もっていく\t\"持って行く\":いく\r\n"_sj) +
                           std::string("き/する\t\"気\"/\"する\":連語.する\r\n"_sj);
  std::mt19937 random(20261220);
  std::size_t forms = 0;
  for (int file = 0; file < 3000; ++file) {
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
        const bool extra = file % 2 == 0;
        ExpandEntry(entry, check.verbs.last(), extra, &current, &sink);
      }
    }
    for (const Form& f : sink.forms) {
      EXPECT_LE(f.line.size(), 255u);
      EXPECT_FALSE(f.form.Reading.empty());
      EXPECT_EQ(f.line, EntryLineText(f.entry).view());
    }
    forms += sink.forms.size();
  }
  EXPECT_GT(forms, 1000u);  // the run did reach the expansion
}

TEST(EntryLineTextTest, WholeLineIsCutAt255Bytes) {
  WordEntry entry;
  entry.Reading = Codes("いく"_sj);
  entry.Word = "行く"_sj;
  entry.PosText = std::string_view(std::string(255, 'p'));
  const Text255 line = EntryLineText(entry);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.view().substr(0, 13), "いく\t\"行く\":p"_sj);
}

}  // namespace
}  // namespace moriven
