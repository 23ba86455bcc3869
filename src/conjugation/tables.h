// The conjugation tables of いく, ゆく, くる and する.
//
// A row is one conjugated ending: its reading, its written form in kanji and
// in kana, a connection code and a form code. The last rows of each table
// give a form only in the listing mode ("/EXTRA"); a row that gives no form
// is told by an empty reading in the filled FormEntry.
#ifndef MORIVEN_CONJUGATION_TABLES_H_
#define MORIVEN_CONJUGATION_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "conjugation/form_entry.h"
#include "conjugation/verb_recognition.h"
#include "text/bounded_text.h"

namespace moriven {

// The most rows a table has.
inline constexpr std::size_t kMaxTableRows = 18;

// Connection code of the rows present only in the listing mode.
inline constexpr std::uint16_t kColloquialConnCode = 215;

struct ConjugationRow {
  ReadingCode reading;     // codes of the kana below
  std::string_view kana;   // the reading as hiragana; also the kana surface
  std::string_view kanji;  // surface when the verb is written in kanji
  std::uint16_t conn_code;
  std::uint16_t form_code;
  bool listing_only;  // gives a form only in the listing mode
};

struct ConjugationTable {
  std::span<const ConjugationRow> rows;
  std::string_view tag;  // conjugation class name of the listing
  std::uint16_t pos_code;
  bool has_kanji;  // する has kana surfaces only
};

const ConjugationTable& TableOf(VerbKind kind);

// Fills form from row n of kind's table; a row past the table's end, or
// one that the mode leaves out, gives an empty reading, conn_code and
// form_code 0 and the verb's pos_code. tag is set only with listing_mode.
void FillForm(VerbKind kind, int n, bool listing_mode, bool kanji_surface,
              FormEntry* form);

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_TABLES_H_
