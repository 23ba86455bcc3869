#include "platform/charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::platform {
namespace {

// Some Shift_JIS tables read byte 0x5C as a yen sign; here it must come out as a backslash.
TEST(Converter, ShiftJisToUtf8KeepsBackslashAndHalfWidthKatakana) {
  auto c = Converter::Open(kUtf8Charset, kShiftJisCharset, "?");
  ASSERT_TRUE(c);
  std::string out;
  c->Convert(Sjis("C:\\TMP\\ ﾒﾗﾝﾐ 〓 持って行く"_sj), &out);
  EXPECT_EQ(out, "C:\\TMP\\ ﾒﾗﾝﾐ 〓 持って行く");
}

TEST(Converter, CharacterCutBetweenWritesIsFinishedByTheNext) {
  auto c = Converter::Open(kUtf8Charset, kShiftJisCharset, "?");
  const std::string text = Sjis("行く"_sj);
  std::string out;
  c->Convert(text.substr(0, 1), &out);
  EXPECT_EQ(out, "");
  // The second byte of 行 and the first of く: one character is completed while the next is cut.
  c->Convert(text.substr(1, 2), &out);
  EXPECT_EQ(out, "行");
  c->Convert(text.substr(3), &out);
  c->Finish(&out);
  EXPECT_EQ(out, "行く");
  // A lone lead byte at the very end is shown as a replacement.
  c->Convert("a\x82", &out);
  c->Finish(&out);
  EXPECT_EQ(out, "行くa?");
}

TEST(Converter, BadShiftJisBytesBecomeReplacementsWithoutEatingLineEnds) {
  auto c = Converter::Open(kUtf8Charset, kShiftJisCharset, "?");
  std::string out;
  // The literal is split because \xFFc would be read as one hex escape. CR is no trail byte, so
  // only 0x82 is replaced and the line end stays.
  c->Convert(
      "a\x82\r\nb\xFF"
      "c\xA0",
      &out);
  EXPECT_EQ(out, "a?\r\nb?c?");
}

TEST(Converter, Utf8ToShiftJisMarksWhatShiftJisCannotWrite) {
  auto c = Converter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj);
  std::vector<Replacement> replaced;
  std::string out;
  // U+1F600 (4 bytes), U+D55C (Hangul), a broken sequence.
  c->Convert("あ\xF0\x9F\x98\x80い\n한\xE3\x81z", &out, &replaced);
  EXPECT_EQ(out, Sjis("あ〓い\n〓〓z"_sj));
  // Each number is a place in the output, marks included: あ ends at 2; the mark, い and the line
  // feed add 2 + 2 + 1 to give 7; the next mark ends at 9.
  EXPECT_EQ(replaced,
            (std::vector<Replacement>{
                {2, "\xF0\x9F\x98\x80"}, {7, "한"}, {9, "\xE3\x81"}}));
}

TEST(ConvertingSink, ProgressStaysProgressAndPlainWritesStayPlain) {
  class Recorder : public OutputSink {
   public:
    void Write(std::string_view b) override {
      log += "[" + std::string(b) + "]";
    }
    void WriteProgress(std::string_view l) override {
      log += "{" + std::string(l) + "}";
    }
    std::string log;
  } target;
  auto sink = ConvertingSink::Open(kUtf8Charset, &target);
  ASSERT_TRUE(sink);
  sink->Write("終了"_sj);
  sink->WriteProgress("登録中です.. 1 \r"_sj);
  EXPECT_EQ(target.log, "[終了]{登録中です.. 1 \r}");
}

// A counted progress line reaches the target as its converted pieces and
// the count (the pieces converted once), with the bytes the composed line
// gives; where the split would not be exact it is composed first.
TEST(ConvertingSink, CountedProgressPassesConvertedPiecesAndTheCount) {
  class Recorder : public OutputSink {
   public:
    void Write(std::string_view b) override { bytes += b; }
    void WriteCountedProgress(const ProgressLine& line) override {
      ++counted;
      pieces.insert(line.before.data());
      OutputSink::WriteCountedProgress(line);
    }
    std::string bytes;
    int counted = 0;
    std::set<const char*> pieces;
  };
  const std::string_view before = "登録中です.. "_sj;
  const std::string_view after = " 件\r"_sj;
  Recorder counted_target, composed_target;
  auto counted =
      ConvertingSink::Open(kUtf8Charset, &counted_target, LineEnds::kCrLfToLf);
  auto composed =
      ConvertingSink::Open(kUtf8Charset, &composed_target, LineEnds::kCrLfToLf);
  ASSERT_TRUE(counted && composed);
  for (std::int64_t count = 1; count <= 5; ++count) {
    if (count == 3) {  // a CR waits at the line's start
      counted->Write("end\r");
      composed->Write("end\r");
    }
    const ProgressLine line{before, count, after};
    std::string text;
    line.AppendTo(&text);
    counted->WriteCountedProgress(line);
    composed->WriteProgress(text);
  }
  EXPECT_EQ(counted_target.counted, 5);
  EXPECT_EQ(counted_target.pieces.size(), 2u);  // the piece, and with a CR
  EXPECT_EQ(composed_target.counted, 0);
  EXPECT_EQ(counted_target.bytes, composed_target.bytes);
  EXPECT_TRUE(counted_target.bytes.starts_with("登録中です.. 1 件\r"));

  // A piece ending in a double-byte character, or a cut character waiting:
  // composed here, the same bytes.
  counted_target.counted = 0;
  counted->WriteCountedProgress({"件"_sj, 7, "件\r"_sj});
  composed->WriteProgress("件7件\r"_sj);
  const std::string_view lead("\x88", 1);  // waits for its trail byte
  counted->Write(lead);
  composed->Write(lead);
  counted->WriteCountedProgress({before, 8, after});
  composed->WriteProgress("登録中です.. 8 件\r"_sj);
  EXPECT_EQ(counted_target.counted, 0);
  EXPECT_EQ(counted_target.bytes, composed_target.bytes);
}

TEST(ConvertingSink, LfLineEndsTakeCrLfCutBetweenWrites) {
  StringSink target;
  auto sink = ConvertingSink::Open(kUtf8Charset, &target, LineEnds::kCrLfToLf);
  ASSERT_TRUE(sink);
  // A CR at the end of a piece can be judged only by the next byte: the one after a goes, as LF
  // follows; the one after c stays, as d follows.
  for (std::string_view piece : {"a\r"_sj, "\n"_sj, "b\r\nc\r"_sj, "d\r"_sj}) {
    sink->Write(piece);
  }
  sink->Finish();
  EXPECT_EQ(target.bytes(), "a\nb\nc\rd\r");  // a bare CR stays
}

TEST(ConvertingSink, LfLinesAreComposedWithLf) {
  StringSink target;
  auto sink = ConvertingSink::Open(kUtf8Charset, &target, LineEnds::kLf);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->line_end(), "\n");
  sink->WriteReport("行く"_sj, " を登録しました"_sj);
  sink->Write("a\r\n");  // bytes written as they are stay as they are
  EXPECT_EQ(target.bytes(), "行く を登録しました\na\r\n");
}

}  // namespace
}  // namespace moriven::platform
