#include "app/run.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app/form_registration.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_file.h"
#include "dictionary/coding.h"
#include "dictionary/dictionary.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/layout.h"
#include "platform/file.h"
#include "text/sjis_literal.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

// A keyboard that hands out the bytes of a string one at a time and then reports the end of input,
// so a prompt that finds no answer ends instead of waiting.
class ScriptedKeys : public platform::KeySource {
 public:
  explicit ScriptedKeys(std::string keys) : keys_(keys.begin(), keys.end()) {}
  std::optional<std::uint8_t> WaitKey() override {
    if (keys_.empty()) return std::nullopt;
    // The cast keeps a half-width kana byte such as 0xD7 at 215 even where char is signed.
    auto k = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    return k;
  }
  // Shows how far the prompt read: it must stop at the key that answers.
  std::size_t left() const { return keys_.size(); }

 private:
  std::deque<char> keys_;
};

// The keys are bytes, not characters. In "abc\r\n\x1b yz" the letters, line ends, escape and space
// are passed over, y answers and z is left, hence 1. A double-byte character counts as two ignored
// bytes.
TEST(AskYesNo, AnswerKeysEchoAndIgnoredKeys) {
  static const struct {
    std::string keys;
    bool yes;
    std::size_t left;  // keys after the answer stay unread
  } cases[] = {
      {"y", true, 0},
      {"Y", true, 0},
      {"n", false, 0},
      {"N", false, 0},
      {"\xD7", true, 0},   // ﾗ
      {"\xD0", true, 0},   // ﾐ
      {"\xD2", false, 0},  // ﾒ
      {"\xDD", false, 0},  // ﾝ
      {"abc\r\n\x1b yz", true, 1},
      {"\xB1\xF7\x82\x99n", false, 0},  // other bytes, "ｙ" included
      {"", false, 0},                   // end of input answers No
      {"xq", false, 0},
  };
  for (const auto& c : cases) {
    ScriptedKeys keys(c.keys);
    StringSink console;
    EXPECT_EQ(AskYesNo(&keys, &console), c.yes) << c.keys;
    // The echo is the whole word whichever key answered, and ignored keys leave no trace in it.
    EXPECT_EQ(console.bytes(), c.yes ? "Yes\r\n" : "No\r\n") << c.keys;
    EXPECT_EQ(keys.left(), c.left) << c.keys;
  }
}

// The bytes WriteFailure puts on the console. Null names stand for redirected output and give the
// failure's own text; with names the detail, if the error has one, is added.
std::string FailureBytes(const FatalError& error, const RunNames* names) {
  StringSink console;
  WriteFailure(error, names, &console);
  return console.bytes();
}

std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

// A row whose two texts are equal has no detail to add. For usage errors the detail goes between
// the "### " line and the blank line before the usage text. Runtime(101, 0, 0x0A2F) shows the
// number format: the code in decimal, segment and offset in hexadecimal, each padded to four
// digits.
TEST(WriteFailure, EachKindWithAndWithoutItsDetail) {
  RunNames run;
  run.word_file = "words.txt";
  run.dictionary = "/tmpKOV$$$.DIC";
  // Shared by a runtime error and a dictionary failure, to show that the detail reads the same
  // under both.
  const FailureDetail no_space{FailureSubject::kDictionaryWrite,
                               FileProblem::kDiskFull};
  const std::string_view usage = "usage : MORIVEN ファイル名\r\n"_sj;
  const std::string_view damaged = "\r\n### 辞書の構造が異常です\r\n"_sj;
  // The place of the damage belongs to the failure's own text, so it is expected without names
  // too. The block number is decimal and the offset hexadecimal: 0x1AF becomes $1AF.
  const std::string_view damaged_at =
      "辞書ブロック               : 12\r\n"
      "単語レコード先頭オフセット : $1AF\r\n"_sj;
  const struct {
    FatalError error;
    std::string bytes;        // the failure's own, shown when redirected
    std::string with_detail;  // on a terminal
  } cases[] = {
      {FatalError::Runtime(101, 0, 0x0A2F).About(no_space),
       "Runtime Error 0101 at 0000:0A2F\r\n",
       Cat({"Runtime Error 0101 at 0000:0A2F\r\n",
            "辞書ファイル \"/tmpKOV$$$.DIC\" への書きこみ: "
            "ディスクに空きがありません\r\n"_sj})},
      {FatalError::Runtime(2, 4, 0xBEEF), "Runtime Error 0002 at 0004:BEEF\r\n",
       "Runtime Error 0002 at 0004:BEEF\r\n"},
      {FatalError::Usage("### x").About(
           {FailureSubject::kUnknownOption, FileProblem::kNone, "/EX"}),
       Cat({"### x\r\n\r\n", usage}),
       Cat({"### x\r\n",
            "引数 \"/EX\": そのようなオプションはありません\r\n"_sj, "\r\n",
            usage})},
      {FatalError::Usage("### x").About({FailureSubject::kWordFileOpen,
                                         FileProblem::kOther,
                                         {},
                                         "Input/output error"}),
       Cat({"### x\r\n\r\n", usage}),
       Cat({"### x\r\n",
            "単語ファイル \"words.txt\": 失敗しました (Input/output error)\r\n"_sj,
            "\r\n", usage})},
      {FatalError::Usage(""), std::string(usage), std::string(usage)},
      // A message is shown as it stands, its line ends included; the detail
      // follows its "### " line.
      {FatalError::Message("\r\n### y\r\n")
           .About({FailureSubject::kStandardOutputWrite,
                   FileProblem::kOutputClosed}),
       "\r\n### y\r\n",
       Cat({"\r\n### y\r\n",
            "標準出力への書きこみ: 読み手が閉じました\r\n"_sj})},
      {FatalError::Message(""), "", ""},
      // The dictionary's failures, worded here.
      {FatalError::Dictionary(DictionaryFailure::DamagedAt(12, 0x1AF)),
       Cat({damaged, damaged_at}), Cat({damaged, damaged_at})},
      {FatalError::Dictionary({DictionaryFailure::Kind::kDamaged}),
       std::string(damaged), std::string(damaged)},
      {FatalError::Dictionary({DictionaryFailure::Kind::kBuildFailed}),
       Cat({"\r\n### データの作成に失敗しました.\r\n"_sj}),
       Cat({"\r\n### データの作成に失敗しました.\r\n"_sj})},
      // Full: the detail says why, by the file's block size.
      {FatalError::Dictionary(DictionaryFailure::BlockNumbersRanOut(2048)),
       Cat({"\r\n### データの作成に失敗しました.\r\n"_sj}),
       Cat({"\r\n### データの作成に失敗しました.\r\n"_sj,
            "辞書ファイル \"/tmpKOV$$$.DIC\" への登録: "
            "ブロック番号が尽きました (65535 ブロック、128 MiB)\r\n"_sj})},
      {FatalError::Dictionary(DictionaryFailure::BlockNumbersRanOut(1024)),
       Cat({"\r\n### データの作成に失敗しました.\r\n"_sj}),
       Cat({"\r\n### データの作成に失敗しました.\r\n"_sj,
            "辞書ファイル \"/tmpKOV$$$.DIC\" への登録: "
            "ブロック番号が尽きました (65535 ブロック、64 MiB)\r\n"_sj})},
      {FatalError::Dictionary({DictionaryFailure::Kind::kBlockPastCapacity}),
       Cat({"\r\n### データの作成に失敗しました\r\n"_sj}),
       Cat({"\r\n### データの作成に失敗しました\r\n"_sj})},
      {FatalError::Dictionary({DictionaryFailure::Kind::kUnreadable})
           .About(
               {FailureSubject::kDictionaryRead, FileProblem::kFileEndsEarly}),
       Cat({"### ファイルが読めません\r\n"_sj}),
       Cat({"### ファイルが読めません\r\n"_sj,
            "辞書ファイル \"/tmpKOV$$$.DIC\" の読みこみ: "
            "ファイルが途中で終わっています\r\n"_sj})},
      {FatalError::Dictionary({DictionaryFailure::Kind::kUnwritable})
           .About(no_space),
       Cat({"\r\n### ファイルの書きこみに失敗しました\r\n"_sj}),
       Cat({"\r\n### ファイルの書きこみに失敗しました\r\n"_sj,
            "辞書ファイル \"/tmpKOV$$$.DIC\" への書きこみ: "
            "ディスクに空きがありません\r\n"_sj})},
  };
  for (const auto& c : cases) {
    // The same error object is rendered both ways, so a difference can come from the names alone.
    EXPECT_EQ(FailureBytes(c.error, nullptr), c.bytes) << c.bytes;
    EXPECT_EQ(FailureBytes(c.error, &run), c.with_detail) << c.bytes;
  }
}

// A dictionary of one empty data block whose header counts 65,535 data
// blocks, every number there is: the first block that registration adds
// has none. The blocks it counts past the first are never read.
std::string DictionaryAtTheLastBlockNumber(bool large_blocks) {
  // One block with no link and no records, in the block size asked for.
  testing_files::Bytes file =
      testing_files::MakeFile({{kNoLink, {}}}, large_blocks);
  // Patched in after the file is built, so the file stays one block long while its header claims
  // the largest count 16 bits can hold.
  EncodeFixed16(&file[kOffsetDataBlockCount], 0xFFFF);
  return std::string(file.begin(), file.end());
}

// The forms of entries of distinct stems, until the run ends.
FatalError RegisterUntilTheRunEnds(DictionaryRegistration* dictionary) {
  // Eight kana in three places give 8 * 8 * 8 = 512 distinct stems, the bound of the loop below.
  const std::string_view kKana[] = {"あ"_sj, "か"_sj, "さ"_sj, "た"_sj,
                                    "な"_sj, "は"_sj, "ま"_sj, "ら"_sj};
  StringSink out;
  StringSink console;
  RegisteringSink reports(dictionary, &out, &console,
                          /*output_redirected=*/false);
  try {
    for (int i = 0; i < 512; ++i) {
      // The index is read as three base-8 digits: 75 is 1, 1, 3 and gives かかた.
      std::string stem = std::string(kKana[i / 64 % 8]) +
                         std::string(kKana[i / 8 % 8]) +
                         std::string(kKana[i % 8]);
      // For index 0 the line is あああいく, a TAB, then "あああ行く":いく.
      const std::string line = stem + std::string("いく\t\""_sj) + stem +
                               std::string("行く\":いく"_sj);
      WordEntry entry;
      Recognition recognition;
      // A line that fails here is a mistake in the test's own data. It is reported and the loop
      // left, which also reaches the failure after the loop.
      if (!ParseWordLine(line, &out, &entry) ||
          !RecognizeSpecialVerb(&entry, &recognition)) {
        ADD_FAILURE() << line;
        break;
      }
      Text255 current_line;
      ExpandEntry(entry, recognition, /*listing_mode=*/false, &current_line,
                  &reports);
    }
  } catch (const FatalError& error) {
    // Some forms must have gone into the block that exists, so the error comes from needing a new
    // block and not from opening or from the first form.
    EXPECT_GT(dictionary->RegisteredCount(), 0);
    return error;
  }
  // Reached when the entries ran out without an error. The empty message returned next renders as
  // nothing, so the caller's comparison fails as well.
  ADD_FAILURE() << "the run did not end";
  return FatalError::Message("");
}

// Both block sizes are tried because the capacity shown is derived from them: 65,535 blocks of
// 2048 bytes come to 2048 bytes less than 128 MiB, and of 1024 bytes to 1024 less than 64 MiB.
TEST(WriteFailure, AFullDictionarySaysItsBlockNumbersRanOut) {
  for (const bool large_blocks : {true, false}) {
    SCOPED_TRACE(large_blocks ? "2048-byte blocks" : "1024-byte blocks");
    // The memory file is given the address of this string, so it is declared before the dictionary
    // and destroyed after it.
    std::string bytes = DictionaryAtTheLastBlockNumber(large_blocks);
    std::unique_ptr<DictionaryRegistration> dictionary =
        DictionaryRegistration::Open(
            std::make_unique<platform::MemoryFile>(&bytes));
    const FatalError error = RegisterUntilTheRunEnds(dictionary.get());
    // The word file's name stays empty, as this failure speaks of the dictionary alone.
    RunNames run;
    run.dictionary = "/tmp/d.dic";
    EXPECT_EQ(FailureBytes(error, &run),
              Cat({"\r\n### データの作成に失敗しました.\r\n"_sj,
                   "辞書ファイル \"/tmp/d.dic\" への登録: "
                   "ブロック番号が尽きました (65535 ブロック、"_sj,
                   large_blocks ? "128" : "64", " MiB)\r\n"}));
  }
}

}  // namespace
}  // namespace moriven
