/*
 * Checks the registering sink against a dictionary that returns a scripted result, so no
 * dictionary file is needed. One test compares the exact bytes on both sinks for each outcome, one
 * follows the counts between whole lines and the console's lane, and one checks the record that
 * ToStore builds.
 */
#include "app/form_registration.h"

#include <gtest/gtest.h>

#include <string>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

// Gives the result it is told to, counting registrations as the
// dictionary does.
class ScriptedDictionary : public DictionaryRegistration {
 public:
  RegisterResult Register(const FormToStore& form) override {
    last = form;
    // Counted before returning, because the sink reads RegisteredCount after Register: the first
    // stored form already shows 1.
    if (next.status == RegisterStatus::kRegistered) ++count;
    return next;
  }
  void Finish() override {}
  std::int32_t RegisteredCount() const override { return count; }
  std::int32_t PresentCount() const override { return 0; }
  std::int32_t RefusedCount() const override { return 0; }

  RegisterResult next;
  FormToStore last;
  std::int32_t count = 0;
};

TEST(RegisteringSink, ReportsAndProgressLines) {
  const std::string line("もっていか\t\"持って行か\""_sj);
  // The line ends in a bare CR with no LF, so the next one overwrites it on a terminal.
  const std::string progress1 = std::string("登録中です.. 1 件"_sj) + "\r";
  const struct {
    const char* label;
    RegisterResult result;
    bool redirected;
    std::string out, console;
  } cases[] = {
      {"registered",
       {RegisterStatus::kRegistered, false, {}},
       true,
       line + std::string(" を登録しました\r\n"_sj),
       progress1},
      {"into an empty block: no progress line",
       {RegisterStatus::kRegistered, true, {}},
       true,
       line + std::string(" を登録しました\r\n"_sj),
       ""},
      {"standard output on the console: no progress line",
       {RegisterStatus::kRegistered, false, {}},
       false,
       line + std::string(" を登録しました\r\n"_sj),
       ""},
      {"a new block at the chain's end is noted first",
       {RegisterStatus::kRegistered, false, 17},
       true,
       std::string("### 拡張ブロックを作成します #17\r\n"_sj) + line +
           std::string(" を登録しました\r\n"_sj),
       progress1},
      {"already registered: the count stays",
       {RegisterStatus::kAlreadyRegistered, false, {}},
       true,
       line + std::string(" は登録されています\r\n"_sj),
       std::string("登録中です.. 0 件"_sj) + "\r"},
      {"group full",
       {RegisterStatus::kGroupFull, false, {}},
       true,
       line + std::string(" はこれ以上おなじ読みで登録できません\r\n"_sj),
       std::string("登録中です.. 0 件"_sj) + "\r"},
      {"bad reading: no group was met",
       {RegisterStatus::kBadReading, false, {}},
       true,
       line + std::string(" は読みが不正です\r\n"_sj),
       ""},
  };
  for (const auto& c : cases) {
    // A fresh dictionary for each case keeps the count at 0 or 1, whatever the cases before it
    // did.
    ScriptedDictionary dictionary;
    dictionary.next = c.result;
    StringSink out;
    StringSink console;
    RegisteringSink sink(&dictionary, &out, &console, c.redirected);
    // Empty entries will do here: the report is made from the line passed in, and the scripted
    // dictionary does not look at the form.
    sink.AcceptForm(WordEntry(), FormEntry(), line);
    EXPECT_EQ(out.bytes(), c.out) << c.label;
    EXPECT_EQ(console.bytes(), c.console) << c.label;
  }
}

// After a whole progress line the counts go to the console's lane while
// it takes them; a line it refuses is written whole, and the lane asked
// for again.
TEST(RegisteringSink, CountsGoToTheConsolesLaneWhileItIsOpen) {
  // Sink and lane in one object, so that a single log shows the order in which whole lines and
  // bare counts arrive.
  class LaneConsole : public OutputSink, public ProgressLane {
   public:
    void Write(std::string_view bytes) override { log += bytes; }
    void WriteCountedProgress(const ProgressLine& line) override {
      log += "whole " + std::to_string(line.count) + ";";
      // A whole line is what opens the lane; before the first one progress_lane gives null.
      open = true;
    }
    ProgressLane* progress_lane() override { return open ? this : nullptr; }
    bool CountProgress(std::int64_t count) override {
      if (!open) return false;
      log += std::to_string(count) + ";";
      return true;
    }
    std::string log;
    bool open = false;
  } console;
  ScriptedDictionary dictionary;
  dictionary.next = {RegisterStatus::kRegistered, false, {}};
  StringSink out;
  RegisteringSink sink(&dictionary, &out, &console, true);
  // Form 1 finds no lane and is written whole; 2 and 3 go to the lane; 4 is refused by the closed
  // lane, so it is written whole and opens the lane again for 5.
  for (int form = 1; form <= 5; ++form) {
    if (form == 4) console.open = false;  // something else was written
    sink.AcceptForm(WordEntry(), FormEntry(), "line");
  }
  // Each count appears once: the refused 4 is neither lost nor logged twice.
  EXPECT_EQ(console.log, "whole 1;2;3;whole 4;5;");
}

TEST(RegisteringSink, HandsOverWhatTheDictionaryStores) {
  WordEntry entry;
  entry.reading.assign("\xE8\xC9\xCC\xAA\xB1");
  entry.word.assign("持って"_sj);
  entry.word2.assign("行か"_sj);
  entry.split_pos = 4;
  // ToStore does not read this text; the part of speech reaches the dictionary as the form's
  // pos_code.
  entry.pos_text.assign("いく"_sj);
  FormEntry form;
  // Three different codes, so that two of them swapped in ToStore's positional list would fail the
  // checks below.
  form.pos_code = 66;
  form.conn_code = 80;
  form.form_code = 1;
  const FormToStore store = ToStore(entry, form);
  EXPECT_EQ(store.reading, entry.reading);
  EXPECT_EQ(store.word, entry.word);
  EXPECT_EQ(store.word2, entry.word2);
  EXPECT_EQ(store.split_pos, 4);
  EXPECT_EQ(store.codes.pos_code, 66);
  EXPECT_EQ(store.codes.conn_code, 80);
  EXPECT_EQ(store.codes.form_code, 1);
}

}  // namespace
}  // namespace moriven
