#include "conjugation/expansion.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "conjugation/line_layout.h"
#include "conjugation/tables.h"
#include "text/reading_code.h"

namespace moriven {
namespace {

// The word-file line of entry whose reading reads as kana.
void LineText(const WordEntry& entry, std::string_view kana, Text255* line) {
  // The "/" of a split goes in front of the kana of code split_pos. Only
  // the whole line is cut, so the kana keeps every character.
  const bool split = entry.split_pos != 0;
  const std::size_t at =
      split ? std::min<std::size_t>(2u * (entry.split_pos - 1u), kana.size())
            : kana.size();
  LinePieces pieces = LineMarks(split);
  pieces[LinePiece::kStemKana] = kana.substr(0, at);
  pieces[LinePiece::kEndingKana] = kana.substr(at);
  pieces[LinePiece::kWord] = entry.word;
  if (split) pieces[LinePiece::kSurface] = entry.word2;
  pieces[LinePiece::kPosHead] = entry.pos_text;
  ComposeLine(pieces, line);
}

}  // namespace

void ExpandEntry(WordEntry entry, const Recognition& recognition,
                 bool listing_mode, Text255* line, FormSink* sink) {
  const int rows = static_cast<int>(TableOf(recognition.verb_kind).rows.size());
  FormEntry form;
  // Two bytes a code: the stem's kana once, each ending's after it.
  const Text64 stem_kana = ReadingToText(entry.reading);
  Text64 kana;
  // The entry's fields that no form changes are copied once.
  WordEntry composed = entry;
  const bool split = entry.split_pos != 0;
  const bool named = !split && recognition.pos_name_code != 0;
  const std::string_view name = PosName(entry.pos_text);
  const PosHead head = ListingPosHead(split, named, name);
  for (int n = 0; n < rows; ++n) {
    FillForm(recognition.verb_kind, n, listing_mode, recognition.kanji_surface,
             &form);
    if (form.reading.empty()) continue;  // the row gives no form here
    composed.reading = entry.reading;
    composed.reading.append(form.reading);
    if (split) {
      composed.word2 = form.surface;
    } else {
      composed.word = entry.word;
      composed.word.append(form.surface);
      if (named) form.pos_code = recognition.pos_name_code;
    }
    // The part-of-speech text is built in place: one form's text replaces
    // the one before in the composed entry.
    if (listing_mode) {
      composed.pos_text.assign(head.text);
      composed.pos_text.append(head.mark);
      AppendListingPosTail(form.tag, form, named, &composed.pos_text);
    } else {
      NormalPosText(split, named, name, form, &composed.pos_text);
    }
    kana = stem_kana;
    kana.append(ReadingToText(form.reading));
    kana.truncate(2u * composed.reading.size());  // as the reading was cut
    LineText(composed, kana.view(), line);
    sink->AcceptForm(composed, form, *line);
  }
}

int ListingFormCount(VerbKind kind) {
  // Every row gives a form in the listing mode: the rows are counted, not
  // filled, since the listing asks once an entry.
  return static_cast<int>(TableOf(kind).rows.size());
}

}  // namespace moriven
