#include "conjugation/expansion.h"

#include <algorithm>
#include <string_view>

#include "conjugation/tables.h"
#include "text/dbcs.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kExtended = "拡."_sj;
constexpr std::string_view kPhrase = "連."_sj;
// 21 bytes, ending in a blank.
constexpr std::string_view kPhraseExtra = "連.慣用句,慣用句,0 / "_sj;
static_assert(kPhraseExtra.size() == 21);
constexpr std::string_view kNameMark = ".";
constexpr int kDecimal = 10;
constexpr int kPlainWidth = 1;
constexpr char kTab = 0x09;

// ",conn,form" of the listing.
void AppendCodes(const FormEntry& form, Text255* text) {
  text->append(",");
  text->append(NumberToText(form.ConnCode, kPlainWidth, kDecimal));
  text->append(",");
  text->append(FormCodeName(form.FormCode));
}

// "(form)" of the normal mode.
void AppendFormName(const FormEntry& form, Text255* text) {
  text->append("(");
  text->append(FormCodeName(form.FormCode));
  text->append(")");
}

Text255 UnsplitPosText(const FormEntry& form, bool ExtraMode) {
  Text255 text(kExtended);
  if (ExtraMode) {
    text.append(form.Tag);
    AppendCodes(form, &text);
  } else {
    AppendFormName(form, &text);
  }
  return text;
}

Text255 NamedPosText(std::string_view name, const FormEntry& form,
                     bool ExtraMode) {
  Text255 text(name);
  if (ExtraMode) {
    text.append(kNameMark);
    text.append(NumberToText(form.ConnCode, kPlainWidth, kDecimal));
    text.append(",");
    text.append(FormCodeName(form.FormCode));
  } else {
    AppendFormName(form, &text);
  }
  return text;
}

Text255 SplitPosText(const FormEntry& form, bool ExtraMode) {
  if (!ExtraMode) {
    Text255 text(kPhrase);
    AppendFormName(form, &text);
    return text;
  }
  Text255 text(kPhraseExtra);
  text.append(form.Tag);
  AppendCodes(form, &text);
  return text;
}

// The part-of-speech name of an unsplit entry: its text before the first ".".
std::string_view PosName(std::string_view pos_text) {
  const int dot = BytePos(kNameMark, pos_text);
  if (dot == 0) return pos_text;
  return pos_text.substr(0, static_cast<std::size_t>(dot - 1));
}

}  // namespace

void ListingSink::AcceptForm(const WordEntry&, const FormEntry&,
                             std::string_view CurrentLine) {
  out_->WriteLine(CurrentLine);
}

void ExpandEntry(WordEntry entry, const Recognition& recognition,
                 bool ExtraMode, Text255* CurrentLine, FormSink* sink) {
  const int rows = static_cast<int>(TableOf(recognition.VerbKind).rows.size());
  FormEntry form;
  for (int n = 0; n < rows; ++n) {
    WordEntry composed = entry;
    FillForm(recognition.VerbKind, n, ExtraMode, recognition.KanjiSurface,
             &form);
    if (form.Reading.empty()) continue;  // the row gives no form here
    composed.Reading.append(form.Reading);
    if (entry.SplitPos == 0) {
      composed.Word.append(form.Surface);
      if (recognition.PosNameCode != 0) {
        composed.PosText = NamedPosText(PosName(entry.PosText), form, ExtraMode);
        form.PosCode = recognition.PosNameCode;
      } else {
        composed.PosText = UnsplitPosText(form, ExtraMode);
      }
    } else {
      composed.Word2 = form.Surface;
      composed.PosText = SplitPosText(form, ExtraMode);
    }
    *CurrentLine = EntryLineText(composed);
    sink->AcceptForm(composed, form, *CurrentLine);
  }
}

Text255 EntryLineText(const WordEntry& entry) {
  // Two bytes a code; the "/" of a split goes in front of the kana of code
  // SplitPos. Only the whole line is cut, so the kana keeps every character.
  const Text64 kana = ReadingToText(entry.Reading);
  Text255 line;
  if (entry.SplitPos == 0) {
    line.append(kana);
  } else {
    const std::size_t at =
        std::min<std::size_t>(2u * (entry.SplitPos - 1u), kana.size());
    line.append(kana.view().substr(0, at));
    line.append("/");
    line.append(kana.view().substr(at));
  }
  line.append(std::string_view(&kTab, 1));
  line.append("\"");
  line.append(entry.Word);
  if (entry.SplitPos != 0) {
    line.append("\"/\"");
    line.append(entry.Word2);
  }
  line.append("\":");
  line.append(entry.PosText);
  return line;
}

}  // namespace moriven
