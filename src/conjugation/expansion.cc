#include "conjugation/expansion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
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
constexpr char kTab = 0x09;

// A code in decimal without leading zeros, as NumberToText with width 1
// writes it.
void AppendDecimal(std::uint16_t value, Text255* text) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text->append(std::string_view(digits, static_cast<std::size_t>(
                                            result.ptr - digits)));
}

// ",conn,form" of the listing.
void AppendCodes(const FormEntry& form, Text255* text) {
  text->append(",");
  AppendDecimal(form.ConnCode, text);
  text->append(",");
  text->append(FormCodeName(form.FormCode));
}

// "(form)" of the normal mode.
void AppendFormName(const FormEntry& form, Text255* text) {
  text->append("(");
  text->append(FormCodeName(form.FormCode));
  text->append(")");
}

// The part-of-speech texts are built in place: one form's text replaces
// the one before in the composed entry.
void UnsplitPosText(const FormEntry& form, bool ExtraMode, Text255* text) {
  text->assign(kExtended);
  if (ExtraMode) {
    text->append(form.Tag);
    AppendCodes(form, text);
  } else {
    AppendFormName(form, text);
  }
}

void NamedPosText(std::string_view name, const FormEntry& form,
                  bool ExtraMode, Text255* text) {
  text->assign(name);
  if (ExtraMode) {
    text->append(kNameMark);
    AppendDecimal(form.ConnCode, text);
    text->append(",");
    text->append(FormCodeName(form.FormCode));
  } else {
    AppendFormName(form, text);
  }
}

void SplitPosText(const FormEntry& form, bool ExtraMode, Text255* text) {
  if (!ExtraMode) {
    text->assign(kPhrase);
    AppendFormName(form, text);
    return;
  }
  text->assign(kPhraseExtra);
  text->append(form.Tag);
  AppendCodes(form, text);
}

// The word-file line of entry whose reading reads as kana.
void LineText(const WordEntry& entry, std::string_view kana, Text255* line) {
  // The "/" of a split goes in front of the kana of code SplitPos. Only
  // the whole line is cut, so the kana keeps every character.
  line->clear();
  if (entry.SplitPos == 0) {
    line->append(kana);
  } else {
    const std::size_t at =
        std::min<std::size_t>(2u * (entry.SplitPos - 1u), kana.size());
    line->append(kana.substr(0, at));
    line->append("/");
    line->append(kana.substr(at));
  }
  line->append(std::string_view(&kTab, 1));
  line->append("\"");
  line->append(entry.Word);
  if (entry.SplitPos != 0) {
    line->append("\"/\"");
    line->append(entry.Word2);
  }
  line->append("\":");
  line->append(entry.PosText);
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
  // Two bytes a code: the stem's kana once, each ending's after it.
  const Text64 stem_kana = ReadingToText(entry.Reading);
  Text64 kana;
  // The entry's fields that no form changes are copied once.
  WordEntry composed = entry;
  const std::string_view name = PosName(entry.PosText);
  for (int n = 0; n < rows; ++n) {
    FillForm(recognition.VerbKind, n, ExtraMode, recognition.KanjiSurface,
             &form);
    if (form.Reading.empty()) continue;  // the row gives no form here
    composed.Reading = entry.Reading;
    composed.Reading.append(form.Reading);
    if (entry.SplitPos == 0) {
      composed.Word = entry.Word;
      composed.Word.append(form.Surface);
      if (recognition.PosNameCode != 0) {
        NamedPosText(name, form, ExtraMode, &composed.PosText);
        form.PosCode = recognition.PosNameCode;
      } else {
        UnsplitPosText(form, ExtraMode, &composed.PosText);
      }
    } else {
      composed.Word2 = form.Surface;
      SplitPosText(form, ExtraMode, &composed.PosText);
    }
    kana = stem_kana;
    kana.append(ReadingToText(form.Reading));
    kana.truncate(2u * composed.Reading.size());  // as the reading was cut
    LineText(composed, kana.view(), CurrentLine);
    sink->AcceptForm(composed, form, *CurrentLine);
  }
}

Text255 EntryLineText(const WordEntry& entry) {
  Text255 line;
  LineText(entry, ReadingToText(entry.Reading).view(), &line);
  return line;
}

}  // namespace moriven
