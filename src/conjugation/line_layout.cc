/*
 * Builds a form's line by joining its pieces in layout order, and words its part of speech for the
 * listing or the normal mode. The functions keep no state and write into the caller's text.
 */
#include "conjugation/line_layout.h"

#include <charconv>

#include "conjugation/verb_recognition.h"
#include "text/dbcs.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kPhrase = "連."_sj;
// 21 bytes, ending in a blank.
static_assert(kListingPhraseHead.size() == 21);

// A code in decimal without leading zeros, as NumberToText with width 1
// writes it.
void AppendDecimal(std::uint16_t value, Text255* text) {
  // The largest value, 65535, has five digits, so the conversion cannot run out of room and its
  // error code needs no test.
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text->append(
      std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

void ComposeLine(const LinePieces& pieces, Text255* line) {
  // The line is cleared first, so no piece may be a view into it.
  line->clear();
  for (LinePiece piece : kLineLayout) line->append(pieces[piece]);
}

void AppendListingPosTail(std::string_view tag, const FormEntry& form,
                          bool named, Text255* text) {
  if (!named) {
    text->append(tag);
    text->append(",");
  }
  AppendDecimal(form.conn_code, text);
  text->append(",");
  text->append(FormCodeName(form.form_code));
}

void NormalPosText(bool split, bool named, std::string_view name,
                   const FormEntry& form, Text255* text) {
  // A split wins over a name. name must not view text, which is overwritten here.
  text->assign(split ? kPhrase : named ? name : kListingExtendedHead);
  text->append("(");
  text->append(FormCodeName(form.form_code));
  text->append(")");
}

std::string_view PosName(std::string_view pos_text) {
  // BytePos counts from 1 and gives 0 for no match: a "." at 9 leaves an 8-byte name.
  const int dot = BytePos(kPosNameMark, pos_text);
  if (dot == 0) return pos_text;
  return pos_text.substr(0, static_cast<std::size_t>(dot - 1));
}

}  // namespace moriven
