/*
 * Turns the counts and refusals of a run into the Japanese lines shown on the console. Refused is
 * called while the word file is being read and raises the counters; the summaries and hints read
 * them later, so they are complete only once the main loop has ended. Several writers test for
 * themselves whether they have anything to say, by verbose_, by an empty argument or by the share
 * of refused lines, so callers may call them without asking first.
 */
#include "app/run_report.h"

#include "app/typed_kana.h"
#include "conjugation/verb_recognition.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

// Follows a number, as in "読みが 31 文字です (30 文字まで)". The limit is plain text here and must change
// along with the one that the reading and word checks apply.
constexpr std::string_view kMaxChars = " 文字です (30 文字まで)"_sj;

// The brackets are literals in the program's own charset and text is appended byte for byte, so it
// must be in that charset too.
std::string Quoted(std::string_view text) {
  std::string quoted("「"_sj);
  quoted.append(text);
  quoted.append("」"_sj);
  return quoted;
}

// Built from PosNames() at each call, so the message keeps up when a name is added there.
std::string NamesList() {
  std::string list;
  for (std::string_view name : PosNames()) {
    if (!list.empty()) list.append("、"_sj);
    list.append(name);
  }
  return list;
}

std::string Count(std::int64_t n) { return std::to_string(n); }

constexpr std::string_view kOtherEncodings =
    "ほかの文字コードのファイルなら --input-encoding=shift_jis、utf-8、"
    "euc-jp、utf-16 のどれかを指定してください"_sj;

// Both byte orders share one name, as --input-encoding offers a single utf-16. Shift_JIS leaves
// the switch for the last return, which also covers a value outside the enumeration.
std::string_view EncodingName(SourceKind kind) {
  switch (kind) {
    case SourceKind::kUtf8:
      return "UTF-8";
    case SourceKind::kEucJp:
      return "EUC-JP";
    case SourceKind::kUtf16Le:
    case SourceKind::kUtf16Be:
      return "UTF-16";
    case SourceKind::kShiftJis:
      break;
  }
  return "Shift_JIS";
}

}  // namespace

// Only some causes use why.detail or why.count; the caller must have filled these in for them. The
// result is a copy and does not depend on detail afterwards. kNone, or a cause with no case here,
// ends in the general text at the bottom.
std::string RefusalText(const RefusalReason& why) {
  const std::string_view detail = why.detail;
  switch (why.cause) {
    case Refusal::kNone:
      break;
    case Refusal::kNoTab:
      return std::string("読みのあとに TAB がありません"_sj);
    case Refusal::kBlankForTab:
      return std::string(
          "TAB のところに空白があります (読みと単語の間は TAB です)"_sj);
    case Refusal::kWideSpaceForTab:
      return std::string(
          "TAB のところに全角の空白があります (読みと単語の間は TAB です)"_sj);
    case Refusal::kSplitAtStart:
      return std::string("読みが \"/\" で始まっています"_sj);
    case Refusal::kSplitAtEnd:
      return std::string("読みが \"/\" で終わっています"_sj);
    case Refusal::kTwoSplits:
      return std::string("読みに \"/\" が二つ以上あります"_sj);
    case Refusal::kReadingTooLong:
      return std::string("読みが "_sj) + Count(why.count) +
             std::string(kMaxChars);
    case Refusal::kReadingCharacter:
      return std::string("読みの"_sj) + Quoted(detail) +
             std::string("は読みに使えない文字です (ひらがなで書きます)"_sj);
    case Refusal::kNoOpeningQuote:
      return std::string("単語が \" で始まっていません"_sj);
    case Refusal::kNoClosingQuote:
      return std::string("単語を閉じる \" がありません"_sj);
    case Refusal::kEmptyWord:
      return std::string("単語が空です"_sj);
    case Refusal::kWordTooLong:
      return std::string("単語が "_sj) + Count(why.count) +
             std::string(kMaxChars);
    case Refusal::kSecondWordUnsplit:
      return std::string("読みに \"/\" がないのに単語が二つあります"_sj);
    case Refusal::kNoSecondWord:
      return std::string("読みが \"/\" で分かれているのに単語が一つです"_sj);
    case Refusal::kThirdWord:
      return std::string("単語が三つ以上あります"_sj);
    case Refusal::kStrayQuote:
      return std::string(
          "単語のあとに余分な \" があります (単語の中の \" は \"\" と書きます)"_sj);
    case Refusal::kNoColon:
      return std::string("単語のあとに \":\" がありません"_sj);
    case Refusal::kSplitWithoutPhrase:
      return std::string(
          "読みが分かれた行の品詞は「連語.」で始まります (連語.いく、"
          "連語.ゆく、連語.くる、連語.する)"_sj);
    case Refusal::kUnknownPosName:
      return std::string("品詞名"_sj) + Quoted(detail) +
             std::string("はありません (使えるのは "_sj) + NamesList() + ")";
    case Refusal::kUnknownVerbName:
      return std::string("品詞"_sj) + Quoted(detail) +
             std::string(
                 "はありません (使えるのは いく、ゆく、くる、する と、その前に"
                 " 品詞名. か 連語. をつけたもの)"_sj);
    case Refusal::kReadingNotVerb:
      return std::string("読みの終わりが品詞の"_sj) + Quoted(detail) +
             std::string("と合いません"_sj);
    case Refusal::kWordNotVerb:
      return std::string("単語の終わりが品詞の"_sj) + Quoted(detail) +
             std::string(
                 "と合いません (いく・ゆく は 行く かかな、くる は 来る かかな、"
                 "する はかなで書きます)"_sj);
    // The detail goes in without brackets here and in the next case, unlike the quoted ones above.
    case Refusal::kUnconvertible:
      return std::string("Shift_JIS にない文字 "_sj) + std::string(detail) +
             std::string(" があります"_sj);
    case Refusal::kNotUtf8:
      return std::string("UTF-8 ではないバイト "_sj) + std::string(detail) +
             std::string(" があります"_sj);
  }
  return std::string("書式が不正です"_sj);
}

// The line's text is not used; its number and the reason are enough for the message.
void RunReport::Refused(std::uint64_t line_number, std::string_view /*line*/,
                        const RefusalReason& why) {
  // Counted before the test of verbose_, because the summaries, the encoding hint and the exit
  // code of --strict need the numbers in a quiet run too. refused_for_text_ counts a part of
  // refused_, never more.
  ++refused_;
  if (IsTextCause(why.cause)) ++refused_for_text_;
  if (!verbose_) return;
  // The progress line stops at a bare CR, so without this the message would be written over it.
  progress_console_.EndProgressLine();
  console_->WritePath(file_name_);
  // Gives the form "words.txt:12: reason".
  std::string position(":");
  position.append(std::to_string(line_number)).append(": ");
  console_->Write(position);
  console_->WriteLine(RefusalText(why));
}

// The first three numbers count forms and come from the tally; the last counts lines and is the
// report's own. A tally of 3, 1 and 0 with two refused lines reads as 3 registered, 1 already
// there, 0 failed and 2 malformed lines.
void RunReport::WriteSummary(const RegistrationTally& tally,
                             bool removal) const {
  if (removal) {
    console_->WriteLine(
        Count(tally.registered) +
        std::string(" 件を削除しました (登録されていなかった語 "_sj) +
        Count(tally.present) + std::string(" 件、削除できなかった語 "_sj) +
        Count(tally.refused) + std::string(" 件、書式が不正な行 "_sj) +
        Count(static_cast<std::int64_t>(refused_)) + std::string(" 行)"_sj));
    return;
  }
  console_->WriteLine(
      Count(tally.registered) +
      std::string(" 件を登録しました (登録されていた語 "_sj) +
      Count(tally.present) + std::string(" 件、登録できなかった語 "_sj) +
      Count(tally.refused) + std::string(" 件、書式が不正な行 "_sj) +
      Count(static_cast<std::int64_t>(refused_)) + std::string(" 行)"_sj));
}

// A listing has no tally of forms, so the report's own two counters are all it tells.
void RunReport::WriteListingSummary() const {
  console_->WriteLine(
      Count(listed_) + std::string(" 件を出力しました (書式が不正な行 "_sj) +
      Count(static_cast<std::int64_t>(refused_)) + std::string(" 行)"_sj));
}

// Unlike WriteNothingRead, this tests the condition itself and points to -v for the reasons.
void RunReport::WriteNothingAccepted() const {
  if (!NothingAccepted()) return;
  console_->WriteLine(
      std::string("単語ファイルのどの行も読めませんでした (不正な行 "_sj) +
      Count(static_cast<std::int64_t>(refused_)) +
      std::string(" 行。理由は -v で表示されます)"_sj));
}

// Writes without a test: the caller must have asked NothingAccepted() first, as EndIfNothingRead
// does.
void RunReport::WriteNothingRead() const {
  console_->WriteLine(
      std::string("### 単語ファイルのどの行も読めませんでした (不正な行 "_sj) +
      Count(static_cast<std::int64_t>(refused_)) + std::string(" 行)"_sj));
}

void RunReport::WriteEncodingHint(SourceKind read_as,
                                  InputEncoding likely) const {
  const std::uint64_t lines = accepted_ + refused_;
  // The hint needs more than half of the lines refused for their text. Of 10 lines, 5 such
  // refusals give 10 <= 10 and no hint, while 6 give 12 and the hint. With no lines at all, 0 <= 0
  // returns as well.
  if (2 * refused_for_text_ <= lines) return;
  std::string hint("単語ファイルのほとんどの行が読めません ("_sj);
  hint.append(EncodingName(read_as));
  hint.append(" として読みました)。"_sj);
  // A likely UTF-16 file gets that one option as advice; any other value gets the whole list.
  if (likely == InputEncoding::kUtf16) {
    hint.append(
        "UTF-16 のファイルなら --input-encoding=utf-16 を指定してください"_sj);
  } else {
    hint.append(kOtherEncodings);
  }
  console_->WriteLine(hint);
}

// Does not look at how many lines failed, so with -v it can appear together with the encoding
// hint. Whether the encoding was guessed is for the caller to test.
void RunReport::WriteGuessedEncoding(SourceKind read_as) const {
  if (!verbose_) return;
  console_->WritePath(file_name_);
  console_->WriteLine(": " + std::string(EncodingName(read_as)) +
                      std::string(" のファイルとして読みました。"_sj) +
                      std::string(kOtherEncodings));
}

// source holds the character as the word file has it, so kind is needed to make out its bytes. The
// main summary passes only the first one found; the text in parentheses covers the rest. Empty
// means that there was none.
void RunReport::WriteTypedKanaTaken(SourceKind kind,
                                    std::string_view source) const {
  if (!verbose_ || source.empty()) return;
  console_->WritePath(file_name_);
  console_->WriteLine(
      std::string(": 読みの "_sj) + CharacterName(kind, source) +
      std::string(" を"_sj) + Quoted(TypedKanaStandIn(kind, source)) +
      std::string(
          "として読みました (読みの U+3094、U+3095、U+3096 は ヴ、ヵ、ヶ "
          "として読みます)"_sj));
}

}  // namespace moriven
