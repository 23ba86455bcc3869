/*
 * Throws usage failures and turns a fatal error into the bytes the console shows. WriteFailure
 * chooses the layout by the error's kind; dictionary failures get their wording from
 * DictionaryFailureText. When the caller passes the run's names and the error carries a detail, a
 * further line says what failed and why, joined from the subject's words and the problem's text.
 * The wording with Japanese in it is made of Shift_JIS literals, and nothing is kept between
 * calls.
 */
#include "app/failure_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_line.h"
#include "app/run_texts.h"
#include "base/dictionary_failure.h"
#include "base/file_problem.h"
#include "dictionary/outcomes.h"
#include "text/dbcs.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kUsageLine = "usage : MORIVEN ファイル名"_sj;

}  // namespace

// Control does not return to the caller. An empty message is allowed: WriteFailure then prints the
// usage line alone.
void FailWithUsage(std::string_view message) {
  throw FatalError::Usage(message);
}

// The detail is moved into the exception and travels with it. It is shown only beside a message
// that is not empty, and only when WriteFailure is given the run's names.
void FailWithUsage(std::string_view message, FailureDetail detail) {
  throw FatalError::Usage(message).About(std::move(detail));
}

namespace {

// Where a detail line takes the name of what failed from: none, given
// (in quotes, as the user's bytes), given as the program's own text, the
// run's paths.
enum class DetailName { kNone, kGiven, kGivenText, kWordFile, kDictionary };

// A detail line's subject: before, the name in double quotes, after; and
// the reason, for a subject that is its own reason.
struct SubjectWords {
  std::string_view before;
  DetailName name;
  std::string_view after;
  // Empty for a subject whose cause varies; the detail's problem then supplies the text. A reason
  // set here wins over that problem.
  std::string_view reason;
};

// With kWordFileRead, the problem kPermissionDenied and the word file w.txt, the finished line is
// 単語ファイル "w.txt" の読みこみ: アクセスが許可されていません. The returned views stay valid after the call, because they
// point at literals and not at the local constants.
SubjectWords WordsOf(FailureSubject subject) {
  using enum FailureSubject;
  constexpr std::string_view kArgument = "引数 "_sj;
  constexpr std::string_view kWordFile = "単語ファイル "_sj;
  constexpr std::string_view kDictionary = "辞書ファイル "_sj;
  switch (subject) {
    case kFirstArgument:
      return {kArgument, DetailName::kGiven, {}, {}};
    case kUnknownOption:
      return {kArgument,
              DetailName::kGiven,
              {},
              "そのようなオプションはありません"_sj};
    case kNotAnOption:
      return {kArgument,
              DetailName::kGiven,
              {},
              "オプションは \"/\" で始まります"_sj};
    case kOptionValue:
      return {kArgument, DetailName::kGiven, {}, "値がありません"_sj};
    // The pair named here is made of the program's own option names, hence kGivenText, which is
    // written without quotes.
    case kOptionMix:
      return {"オプション "_sj,
              DetailName::kGivenText,
              {},
              "いっしょには指定できません"_sj};
    case kEncodingName:
      return {"文字コード "_sj,
              DetailName::kGiven,
              {},
              "その名前のものはありません"_sj};
    case kEnvironmentOption:
      return {"環境変数 MORIVEN_OPTIONS の "_sj,
              DetailName::kGiven,
              {},
              "ここには書けません"_sj};
    case kBackupValue:
      return {"バックアップの指定 "_sj,
              DetailName::kGiven,
              {},
              "使えない値です (CONTROL は none off numbered t existing nil "
              "simple never、SUFFIX に \"/\" は使えません)"_sj};
    case kWordFileOpen:
      return {kWordFile, DetailName::kWordFile, {}, {}};
    case kWordFileRead:
      return {kWordFile, DetailName::kWordFile, " の読みこみ"_sj, {}};
    case kDictionaryCreate:
      return {kDictionary, DetailName::kDictionary, " の作成"_sj, {}};
    case kLockFile:
      return {"ロックファイル "_sj, DetailName::kGiven, {}, {}};
    case kBackupCreate:
      return {"バックアップ "_sj, DetailName::kGiven, " の作成"_sj, {}};
    case kDictionaryRead:
      return {kDictionary, DetailName::kDictionary, " の読みこみ"_sj, {}};
    case kDictionaryWrite:
      return {kDictionary, DetailName::kDictionary, " への書きこみ"_sj, {}};
    case kStandardOutputWrite:
      return {"標準出力への書きこみ"_sj, DetailName::kNone, {}, {}};
    case kMemory:
      return {"メモリ"_sj, DetailName::kNone, {}, "足りません"_sj};
  }
  return {};
}

// Asked only for subjects that have no reason of their own. kNone gives an empty text, so the
// detail line would then end after its colon.
std::string_view ProblemText(FileProblem problem) {
  using enum FileProblem;
  switch (problem) {
    case kNone:
      break;
    case kNotFound:
      return "そのファイルまたはディレクトリはありません"_sj;
    case kPermissionDenied:
      return "アクセスが許可されていません"_sj;
    case kSymbolicLink:
      return "シンボリックリンクです"_sj;
    case kFifo:
      return "FIFO です"_sj;
    case kDevice:
      return "デバイスです"_sj;
    case kDirectory:
      return "ディレクトリです"_sj;
    case kNotRegular:
      return "ふつうのファイルではありません"_sj;
    case kOtherUsersFile:
      return "ほかのユーザーのファイルです"_sj;
    case kOtherUsersLink:
      return "途中にほかのユーザーのシンボリックリンクがあります"_sj;
    case kHardLinked:
      return "ほかの名前でもリンクされたファイルです"_sj;
    case kReadOnly:
      return "読みこみ専用のファイルです"_sj;
    case kLocked:
      return "ほかの実行がロックしています"_sj;
    case kWordFile:
      return "単語ファイルそのものです"_sj;
    case kExists:
      return "作成のあいだにファイルがあらわれました"_sj;
    case kNotALock:
      return "このプログラムのロックファイルではありません"_sj;
    case kReplaced:
      return "実行のあいだに移されたかほかのファイルに置きかえられました"_sj;
    case kDiskFull:
      return "ディスクに空きがありません"_sj;
    case kFileTooLarge:
      return "ファイルが大きすぎます"_sj;
    case kOutputClosed:
      return "読み手が閉じました"_sj;
    case kNotOpen:
      return "閉じています"_sj;
    case kFileEndsEarly:
      return "ファイルが途中で終わっています"_sj;
    case kUnnamable:
      // A "?" typed and a character Shift_JIS lacks look the same here.
      return "Shift_JIS にない文字か Windows の名前に使えない文字 (?) があって名指しできません"_sj;
    case kRunsOwnName:
      return "この実行のロックか新しいファイルの名前です"_sj;
    case kInUse:
      return "ほかのプログラムが開いています"_sj;
    // A general phrase for causes without one of their own; WriteDetailLine adds the system's text
    // in parentheses when the detail has it.
    case kOther:
      return "失敗しました"_sj;
  }
  return {};
}

// What failed and why, on one line. A name the detail does not give is
// the run's own path for its subject, as tried (TMP's value unchanged).
void WriteDetailLine(const FailureDetail& detail, const RunNames& names,
                     OutputSink* console) {
  const SubjectWords words = WordsOf(detail.subject);
  console->Write(words.before);
  // A name carried by the detail comes first, and the run's path only fills in for an empty one.
  // With kGiven an empty name stays empty, since no path of the run stands for it.
  std::string_view name = detail.name;
  if (name.empty() && words.name == DetailName::kWordFile) {
    name = names.word_file;
  } else if (name.empty() && words.name == DetailName::kDictionary) {
    name = names.dictionary;
  }
  if (words.name == DetailName::kGivenText) {
    console->Write(name);
  } else if (words.name != DetailName::kNone) {
    WriteQuotedPath(console, name);
  }
  console->Write(words.after);
  console->Write(": ");
  console->Write(words.reason.empty() ? ProblemText(detail.problem)
                                      : words.reason);
  // The permitted options are asked for and not spelled out here, so this hint stays in step with
  // EnvironmentOptionList.
  if (detail.subject == FailureSubject::kEnvironmentOption) {
    console->Write(" (書けるのは "_sj);
    console->Write(EnvironmentOptionList());
    console->Write(")");
  }
  // The system's own words for a cause that has none of ours.
  if (detail.problem == FileProblem::kOther && !detail.system_text.empty()) {
    console->Write(" (");
    console->Write(detail.system_text);
    console->Write(")");
  }
  console->Write(kLineEnd);
}

// A line end, the message, a line end.
std::string Framed(std::string_view message) {
  std::string text(kLineEnd);
  text.append(message);
  text.append(kLineEnd);
  return text;
}

// The console bytes of a failure of the dictionary.
std::string DictionaryFailureText(const DictionaryFailure& failure) {
  using enum DictionaryFailure::Kind;
  constexpr std::string_view kDamagedLine = "### 辞書の構造が異常です"_sj;
  constexpr std::string_view kBuildFailedLine =
      "### データの作成に失敗しました"_sj;
  // The block's label is padded so that its colon stands under the colon
  // of the offset's label.
  constexpr std::size_t kBlockLabelPadding = 15;
  constexpr int kDecimal = 10;
  constexpr int kHexadecimal = 16;
  switch (failure.kind) {
    case kDamagedAt: {
      std::string text = Framed(kDamagedLine);
      text.append("辞書ブロック"_sj);
      // Six double-byte characters take 12 columns and the padding makes 27. The offset's label
      // has thirteen, 26 columns, and one blank, so both colons follow column 27. Changing either
      // label means working out the padding again.
      text.append(kBlockLabelPadding, ' ');
      text.append(": ");
      text.append(NumberToText(failure.block, 1, kDecimal).view());
      text.append(kLineEnd);
      text.append("単語レコード先頭オフセット : $"_sj);
      // The offset is hexadecimal, marked by the "$" before it, while the block above is decimal:
      // an offset of 16 reads $10.
      text.append(NumberToText(failure.offset, 1, kHexadecimal).view());
      text.append(kLineEnd);
      return text;
    }
    case kDamaged:
      return Framed(kDamagedLine);
    // Running out of block numbers reads like any failed build here; its own cause is told only by
    // WriteBlockNumbersDetail.
    case kBuildFailed:
    case kBlockNumbersRanOut:
      // With its final one-byte full stop.
      return Framed(std::string(kBuildFailedLine) + ".");
    // The same words as for kBuildFailed but without the full stop, so the two cases cannot be
    // merged without changing the output.
    case kBlockPastCapacity:
      return Framed(kBuildFailedLine);
    // Not passed through Framed: this message has no line end before it, only the one after.
    case kUnreadable:
      return std::string("### ファイルが読めません"_sj).append(kLineEnd);
    case kNotDictionary:
      return Framed("### 辞書ファイルではありません"_sj);
    case kUnwritable:
      return Framed("### ファイルの書きこみに失敗しました"_sj);
  }
  return {};
}

// Why the dictionary is full: every data block number is taken. The limit
// in bytes is the blocks' alone, rounded to MiB (128 MiB of 2048-byte
// blocks).
void WriteBlockNumbersDetail(const DictionaryFailure& failure,
                             const RunNames& names, OutputSink* console) {
  constexpr std::uint64_t kMebibyte = 1024 * 1024;
  // The count is widened first so that the product is formed in 64 bits.
  const std::uint64_t limit_bytes =
      std::uint64_t{kDataBlockNumbers} * failure.block_size;
  console->Write("辞書ファイル "_sj);
  WriteQuotedPath(console, names.dictionary);
  console->Write(" への登録: ブロック番号が尽きました ("_sj);
  console->Write(std::to_string(kDataBlockNumbers));
  console->Write(" ブロック、"_sj);
  // Adding half a MiB makes the integer division round to the nearest: a limit one 2048-byte block
  // short of 128 MiB shows as 128, where plain division would give 127.
  console->Write(std::to_string((limit_bytes + kMebibyte / 2) / kMebibyte));
  console->Write(" MiB)");
  console->Write(kLineEnd);
}

}  // namespace

// A null detail_names leaves out every detail line, including the one about block numbers; the
// main text is the same either way.
void WriteFailure(const FatalError& error, const RunNames* detail_names,
                  OutputSink* console) {
  auto write_detail = [&] {
    if (detail_names != nullptr && error.detail()) {
      WriteDetailLine(*error.detail(), *detail_names, console);
    }
  };
  switch (error.kind()) {
    case FatalError::Kind::kMessage:
      // A message with a detail ends with its "### " line.
      console->Write(error.message());
      // An empty message makes the failure silent, so the detail is held back too. The message is
      // written without a line end added, so it must bring its own for the detail to start on a
      // new line.
      if (!error.message().empty()) write_detail();
      return;
    case FatalError::Kind::kDictionary:
      console->Write(DictionaryFailureText(error.dictionary_failure()));
      // This line comes in addition to a detail of the error itself, and before it.
      if (detail_names != nullptr &&
          error.dictionary_failure().kind ==
              DictionaryFailure::Kind::kBlockNumbersRanOut) {
        WriteBlockNumbersDetail(error.dictionary_failure(), *detail_names,
                                console);
      }
      write_detail();
      return;
    case FatalError::Kind::kUsage:
      // The order is message, detail, an empty line, then the usage line. Without a message the
      // detail is dropped as well.
      if (!error.message().empty()) {
        console->WriteLine(error.message());
        write_detail();
        console->Write(kLineEnd);
      }
      console->WriteLine(kUsageLine);
      return;
    case FatalError::Kind::kRuntime: {
      // The exit code is written in decimal, segment and offset in hexadecimal: segment 4096 and
      // offset 8192 read 1000:2000.
      std::string line = "Runtime Error ";
      line.append(NumberToText(error.exit_code(), 4, 10));
      line.append(" at ");
      line.append(NumberToText(error.segment(), 4, 16));
      line.append(":");
      line.append(NumberToText(error.offset(), 4, 16));
      console->WriteLine(line);
      write_detail();
      return;
    }
  }
}

}  // namespace moriven
