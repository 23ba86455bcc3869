/*
 * Tests the word line parser by itself on well-formed lines, and through the entry loop on
 * refused, skipped and overlong ones. Loop tests feed a file held in memory through a line reader
 * and compare the exact Shift_JIS bytes reported with the expected ones. A line the parser refuses
 * gets the parser's own report first, if it has one, then the loop's format report. A stub stands
 * in for the second check and counts its calls, which shows whether a line got past the parser.
 */
#include "wordfile/word_line.h"
#include "test_strings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s.append(p);
  return s;
}

// Turns the stored codes back into text, so that the tables can state a reading as kana; the slash
// of a split reading is not part of it.
std::string Kana(const ReadingCode& reading) {
  return std::string(ReadingToText(reading).view());
}

// Builds words and readings at the length limit. The limit counts characters, not bytes: 30
// two-byte characters (60 bytes) pass as a word, while 29 of them and a doubled quote (also 60
// bytes, but 31 characters) are refused.
std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s.append(piece);
  return s;
}

// Accepts every parsed entry, or none.
class FixedCheck : public EntryCheck {
 public:
  explicit FixedCheck(bool accept) : accept_(accept) {}
  bool Accept(WordEntry*, RefusalReason*) override {
    // Counted before the answer, so a refused entry counts too; a count of 0 means the parser let
    // nothing through.
    ++calls_;
    return accept_;
  }
  int calls() const { return calls_; }

 private:
  bool accept_;
  int calls_ = 0;
};

// What NextEntry writes for the lines of file, and the entries it delivers.
struct LoopResult {
  std::string out;
  std::vector<WordEntry> entries;
};

LoopResult RunEntries(std::string_view file, EntryCheck* check) {
  MemoryByteSource source(file);
  LineReader reader(&source);
  StringSink out;
  Text255 current;
  LoopResult run;
  WordEntry entry;
  while (!reader.AtEnd()) {
    // False means the file ended during this call, perhaps after reporting refused lines, so entry
    // holds nothing new and must not be stored.
    if (NextEntry(&reader, &current, &out, check, &entry)) {
      run.entries.push_back(entry);
    }
  }
  run.out = out.bytes();
  return run;
}

// Each message starts with its blank because it is joined directly to the line. The first three
// name the part that the parser found bad; the format message closes the reports of every refused
// line.
const std::string_view kReadingMsg = " は読みが不正です"_sj;
const std::string_view kWordMsg = " は漢字が不正です"_sj;
const std::string_view kPosMsg = " は品詞が不正です"_sj;
const std::string_view kFormatMsg = " は書式が不正です"_sj;

TEST(ParseWordLineTest, AcceptedLines) {
  static const struct {
    std::string line;
    std::string reading;  // as kana
    std::string word, word2, pos;
    // Position, counted from 1, of the first reading character after the slash, or 0 without a
    // split. Three characters before the slash give 4, and 28 give 29.
    int split;
  } kCases[] = {
      {Cat({"もっていく\t\"持って行く\":いく"_sj}), Sjis("もっていく"_sj),
       Sjis("持って行く"_sj), "", Sjis("いく"_sj), 0},
      {Cat({"もって/いく\t\"持って\"/\"行く\":連語.いく"_sj}),
       Sjis("もっていく"_sj), Sjis("持って"_sj), Sjis("行く"_sj),
       Sjis("連語.いく"_sj), 4},
      {Cat({"やってくる\t\"やってくる\":連用形＋.くる"_sj}),
       Sjis("やってくる"_sj), Sjis("やってくる"_sj), "",
       Sjis("連用形＋.くる"_sj), 0},
      {Cat({"べんきょうする\t\"勉強する\":する"_sj}), Sjis("べんきょうする"_sj),
       Sjis("勉強する"_sj), "", Sjis("する"_sj), 0},
      {Cat({"ＴＶする\t\"TV\"\"する\":する"_sj}), Sjis("ＴＶする"_sj),
       Sjis("TV\"\"する"_sj), "", Sjis("する"_sj), 0},
      {Cat({"もっていく\t\"持って行く\":"_sj}), Sjis("もっていく"_sj),
       Sjis("持って行く"_sj), "", "", 0},
      // Blanks count: full-width space and digits have codes, a trailing
      // blank stays in the part-of-speech text.
      {Cat({"　１いく\t\"行く\":いく "_sj}), Sjis("　１いく"_sj),
       Sjis("行く"_sj), "", Sjis("いく "_sj), 0},
      {Cat({"ヴヵヶいく\t\"x\":"_sj}), Sjis("ヴヵヶいく"_sj), "x", "", "", 0},
      // 30 characters, with and without a split.
      {Cat({Repeat("あ"_sj, 28), "いく\t\""_sj, Repeat("字"_sj, 30),
            "\":いく"_sj}),
       Cat({Repeat("あ"_sj, 28), "いく"_sj}), Repeat("字"_sj, 30), "",
       Sjis("いく"_sj), 0},
      {Cat({Repeat("あ"_sj, 28), "/いく\t\"a\"/\""_sj, Repeat("字"_sj, 31),
            "\":連語.いく"_sj}),
       Cat({Repeat("あ"_sj, 28), "いく"_sj}), "a", Repeat("字"_sj, 31),
       Sjis("連語.いく"_sj), 29},
      // A doubled quote is two of the 30.
      {Cat({"いく\t\""_sj, Repeat("字"_sj, 28), "\"\"\":いく"_sj}),
       Sjis("いく"_sj), Cat({Repeat("字"_sj, 28), "\"\""}), "", Sjis("いく"_sj),
       0},
      // A lead byte before a quote takes it as its second byte.
      {Cat({"いく\t\""_sj, "\x81\"\":", "いく"_sj}), Sjis("いく"_sj), "\x81\"",
       "", Sjis("いく"_sj), 0},
  };
  for (const auto& c : kCases) {
    StringSink out;
    // A new entry for each case, so a split position or second word left by the case before cannot
    // hide a field the parser failed to set.
    WordEntry entry;
    ASSERT_TRUE(ParseWordLine(c.line, &out, &entry)) << c.line;
    EXPECT_EQ(out.bytes(), "") << c.line;
    EXPECT_EQ(Kana(entry.reading), c.reading) << c.line;
    EXPECT_EQ(entry.word.view(), c.word) << c.line;
    EXPECT_EQ(entry.word2.view(), c.word2) << c.line;
    EXPECT_EQ(entry.pos_text.view(), c.pos) << c.line;
    EXPECT_EQ(entry.split_pos, c.split) << c.line;
  }
}

// Each refused line with the reports it gets, in order, from the entry loop
// (whose second check accepts everything here).
TEST(NextEntryTest, RefusedLinesAndTheirReports) {
  static const struct {
    std::string line;
    // A line without a TAB has the format message alone, since the parser refuses it silently. A
    // split in only one of reading and word counts as a bad word.
    std::vector<std::string_view> messages;
  } kCases[] = {
      {Sjis("もっていく \"持って行く\":いく"_sj), {kFormatMsg}},
      {Sjis("/もっていく\t\"持って行く\":いく"_sj), {kReadingMsg, kFormatMsg}},
      {Sjis("もっていく/\t\"持って行く\":いく"_sj), {kReadingMsg, kFormatMsg}},
      {Sjis("も/って/いく\t\"持って\"/\"行く\":連語.いく"_sj),
       {kReadingMsg, kFormatMsg}},
      {Sjis("モッテイク\t\"持って行く\":いく"_sj), {kReadingMsg, kFormatMsg}},
      {Cat({Repeat("あ"_sj, 29), "いく\t\"持って行く\":いく"_sj}),
       {kReadingMsg, kFormatMsg}},
      {Cat({Repeat("あ"_sj, 29), "/いく\t\"a\"/\"行く\":連語.いく"_sj}),
       {kReadingMsg, kFormatMsg}},
      {Sjis("いくa\t\"行く\":いく"_sj), {kReadingMsg, kFormatMsg}},
      {Sjis("いく行\t\"行く\":いく"_sj), {kReadingMsg, kFormatMsg}},
      {Sjis("いくｱ\t\"行く\":いく"_sj), {kReadingMsg, kFormatMsg}},
      {Sjis("もっていく\t持って行く:いく"_sj), {kWordMsg, kFormatMsg}},
      {Sjis("もっていく\t\"\":いく"_sj), {kWordMsg, kFormatMsg}},
      {Sjis("もっていく\t\"持って行く:いく"_sj), {kWordMsg, kFormatMsg}},
      // A doubled quote at the end of the line closes nothing.
      {Sjis("もっていく\t\"持って行く\"\""_sj), {kWordMsg, kFormatMsg}},
      {Sjis("もっていく\t"_sj), {kWordMsg, kFormatMsg}},
      {Cat({"いく\t\""_sj, Repeat("字"_sj, 31), "\":いく"_sj}),
       {kWordMsg, kFormatMsg}},
      {Cat({"いく\t\""_sj, Repeat("字"_sj, 40), "\":いく"_sj}),
       {kWordMsg, kFormatMsg}},
      {Cat({"いく\t\""_sj, Repeat("字"_sj, 29), "\"\"\":いく"_sj}),
       {kWordMsg, kFormatMsg}},
      {Sjis("もっていく\t\"持って\"/\"行く\":いく"_sj), {kWordMsg, kFormatMsg}},
      {Sjis("もって/いく\t\"持って行く\":連語.いく"_sj),
       {kWordMsg, kFormatMsg}},
      {Sjis("もって/いく\t\"持って\"/\"行く\"/\"ｘ\":連語.いく"_sj),
       {kWordMsg, kFormatMsg}},
      {Sjis("もって/いく\t\"持って\"/行く:連語.いく"_sj),
       {kWordMsg, kFormatMsg}},
      {Sjis("もって/いく\t\"持って\"/\"\":連語.いく"_sj),
       {kWordMsg, kFormatMsg}},
      {Sjis("もって/いく\t\"持って\"/"_sj), {kWordMsg, kFormatMsg}},
      {Sjis("もっていく\t\"持って行く\"いく"_sj), {kPosMsg, kFormatMsg}},
      {Sjis("もっていく\t\"持って行く\""_sj), {kPosMsg, kFormatMsg}},
      // The lead byte swallows the quote that would close the word.
      {Cat({"いく\t\"行"_sj, "\x81\":", "いく"_sj}), {kWordMsg, kFormatMsg}},
      // A doubled quote never closes the word; nor does a lone lead byte.
      {Sjis("いく\t\"a\"\":いく"_sj), {kWordMsg, kFormatMsg}},
      {Cat({"いく\t\"a"_sj, "\x82"}), {kWordMsg, kFormatMsg}},
      {Sjis("   "_sj), {kFormatMsg}},
      {Sjis(" ;comment"_sj), {kFormatMsg}},
  };
  for (const auto& c : kCases) {
    FixedCheck accept_all(true);
    LoopResult run = RunEntries(c.line + "\r\n", &accept_all);
    std::string expected;
    // Every report repeats the whole line, so a line with two messages appears twice in the
    // output.
    for (std::string_view m : c.messages) expected += Cat({c.line, m, "\r\n"});
    EXPECT_EQ(run.out, expected) << c.line;
    EXPECT_TRUE(run.entries.empty()) << c.line;
    // The parser refused the line, so the second check must not have seen it.
    EXPECT_EQ(accept_all.calls(), 0) << c.line;
  }
}

TEST(NextEntryTest, SkipsCommentsAndEmptyLinesAndReportsInFileOrder) {
  const std::string good = Sjis("いく\t\"行く\":いく"_sj);
  const std::string bad = Sjis("いく\t\"行く\""_sj);
  // Mixes line ends: LF alone ends the first good line, extra CRs after the bad one must not show
  // up in its reports, and the last line counts although nothing ends it.
  const std::string file = Cat(
      {";comment\r\n", ";\r\n", "\r\n", good, "\n", bad, "\r", "\r\n", good});
  FixedCheck accept_all(true);
  LoopResult run = RunEntries(file, &accept_all);
  EXPECT_EQ(run.out, Cat({bad, kPosMsg, "\r\n", bad, kFormatMsg, "\r\n"}));
  // Stops the test here on a wrong count, as the next line indexes the second entry.
  ASSERT_EQ(run.entries.size(), 2u);
  EXPECT_EQ(run.entries[1].word, "行く"_sj);
}

TEST(NextEntryTest, RefusedByTheSecondCheckGetsOneReport) {
  // Well formed for the parser, so only the second check can refuse it; that leaves the format
  // report without a parser report before it.
  const std::string line = Sjis("もっていく\t\"持って行く\":来る"_sj);
  FixedCheck refuse_all(false);
  LoopResult run = RunEntries(line, &refuse_all);
  EXPECT_EQ(run.out, Cat({line, kFormatMsg, "\r\n"}));
  EXPECT_EQ(refuse_all.calls(), 1);
}

TEST(NextEntryTest, FileOfCommentsGivesNoEntry) {
  MemoryByteSource source(";a\r\n\r\n;b");
  LineReader reader(&source);
  StringSink out;
  Text255 current;
  WordEntry entry;
  FixedCheck accept_all(true);
  // A single call reads past all the comments and empty lines to the end of the file.
  EXPECT_FALSE(NextEntry(&reader, &current, &out, &accept_all, &entry));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(out.bytes(), "");
}

TEST(NextEntryTest, ParserReportIsCutWithItsLine) {
  // 250 bytes with a bad reading: the first report is cut to 255 bytes, the
  // format report after it is whole.
  const std::string tail = Sjis("\t\"行く\":いく"_sj);
  // The tail is 12 bytes and the first character 2, so 236 letters fill the line up to 250.
  const std::string line =
      Cat({"ア"_sj, std::string(250 - 2 - tail.size(), 'x'), tail});
  ASSERT_EQ(line.size(), 250u);
  FixedCheck accept_all(true);
  LoopResult run = RunEntries(line, &accept_all);
  // The line and the 17-byte message make 267 bytes; the cut at 255 keeps 5 bytes of the message,
  // its blank and two characters. The line end is written after the cut and does not count towards
  // it.
  const std::string first = Cat({line, kReadingMsg}).substr(0, 255);
  EXPECT_EQ(run.out, Cat({first, "\r\n", line, kFormatMsg, "\r\n"}));
}

}  // namespace
}  // namespace moriven
