// The word-file line of a form, and its part-of-speech text in the listing.
//
// Both the expansion, for every form it hands on, and the listing's direct
// composition build a line from these pieces, in the order of kLineLayout:
//
//   PIECE           FROM    TEXT
//   kStemKana       entry   the reading as kana, up to the "/" of a split
//   kReadingSplit   -       "/" of a split entry, nothing otherwise
//   kEndingKana     row     the rest of the reading as kana
//   kWordOpen       -       TAB and a quote
//   kWord           entry   the first written form
//   kWordsSplit     -       quote, "/", quote of a split entry
//   kSurface        row     the ending's written form
//   kWordClose      -       quote and ":"
//   kPosHead        entry   the part-of-speech text before the row's part
//   kNameMark       entry   the "." after the name of a named head
//   kPosTail        row     the row's part of the part-of-speech text
//
// "row" pieces differ from one form of an entry to the next; the others are
// the same for every form. An entry composed whole (its word already ending
// in the surface, its part-of-speech text complete) puts that text in
// kPosHead and leaves the name mark, and the row pieces of an unsplit line,
// empty. The whole line is cut to 255 bytes.
#ifndef MORIVEN_CONJUGATION_LINE_LAYOUT_H_
#define MORIVEN_CONJUGATION_LINE_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conjugation/form_entry.h"
#include "text/bounded_text.h"
#include "text/sjis_literal.h"

namespace moriven {

enum class LinePiece : std::uint8_t {
  kStemKana,
  kReadingSplit,
  kEndingKana,
  kWordOpen,
  kWord,
  kWordsSplit,
  kSurface,
  kWordClose,
  kPosHead,
  kNameMark,
  kPosTail,
};

inline constexpr LinePiece kLineLayout[] = {
    LinePiece::kStemKana, LinePiece::kReadingSplit, LinePiece::kEndingKana,
    LinePiece::kWordOpen, LinePiece::kWord,         LinePiece::kWordsSplit,
    LinePiece::kSurface,  LinePiece::kWordClose,    LinePiece::kPosHead,
    LinePiece::kNameMark, LinePiece::kPosTail,
};
inline constexpr std::size_t kLinePieceCount = std::size(kLineLayout);

// The texts of a line's pieces; every piece is empty until set.
class LinePieces {
 public:
  constexpr std::string_view& operator[](LinePiece piece) {
    return text_[static_cast<std::size_t>(piece)];
  }
  constexpr std::string_view operator[](LinePiece piece) const {
    return text_[static_cast<std::size_t>(piece)];
  }

 private:
  std::array<std::string_view, kLinePieceCount> text_{};
};

// The pieces with only the fixed marks set: those of a split entry when
// split, otherwise those of an unsplit one.
constexpr LinePieces LineMarks(bool split) {
  LinePieces marks;
  marks[LinePiece::kWordOpen] = "\t\"";
  marks[LinePiece::kWordClose] = "\":";
  if (split) {
    marks[LinePiece::kReadingSplit] = "/";
    marks[LinePiece::kWordsSplit] = "\"/\"";
  }
  return marks;
}

// The bytes of the marks of a line, split or not.
constexpr std::size_t MarksSize(bool split) {
  const LinePieces marks = LineMarks(split);
  std::size_t size = 0;
  for (LinePiece piece : kLineLayout) size += marks[piece].size();
  return size;
}

// The pieces in layout order into line, cut to its capacity.
void ComposeLine(const LinePieces& pieces, Text255* line);

// The part-of-speech text of a listed form is a head that the entry decides
// and a tail that the table's row decides:
//
//   ENTRY                          HEAD                     TAIL
//   unsplit                        "拡."                    TAG ",CONN,FORM"
//   unsplit, with a known name     NAME "."                 "CONN,FORM"
//   split                          "連.慣用句,慣用句,0 / "  TAG ",CONN,FORM"
//
// name is the entry's part-of-speech text before its first "." (PosName);
// only a named head holds it.
inline constexpr std::string_view kListingExtendedHead = "拡."_sj;
inline constexpr std::string_view kListingPhraseHead =
    "連.慣用句,慣用句,0 / "_sj;
inline constexpr std::string_view kPosNameMark = ".";

struct PosHead {
  std::string_view text;
  std::string_view mark;  // the "." after a name; empty otherwise
};
inline PosHead ListingPosHead(bool split, bool named, std::string_view name) {
  if (split) return {kListingPhraseHead, {}};
  if (named) return {name, kPosNameMark};
  return {kListingExtendedHead, {}};
}
void AppendListingPosTail(std::string_view tag, const FormEntry& form,
                          bool named, Text255* text);

// The part-of-speech text of a form in the normal mode: "拡.(FORM)",
// NAME "(FORM)" or "連.(FORM)".
void NormalPosText(bool split, bool named, std::string_view name,
                   const FormEntry& form, Text255* text);

// The part-of-speech name of an unsplit entry: its text before the first ".".
std::string_view PosName(std::string_view pos_text);

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_LINE_LAYOUT_H_
