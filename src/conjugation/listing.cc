#include "conjugation/listing.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conjugation/line_layout.h"
#include "conjugation/tables.h"
#include "text/reading_code.h"

namespace moriven {
namespace {

// Where the general way cuts: the composed entry's fields and its line. An
// entry that any row could bring to one of them goes that way.
constexpr std::size_t kMaxCodes = decltype(WordEntry::Reading)::kCapacity;
constexpr std::size_t kMaxWord = decltype(WordEntry::Word)::kCapacity;
constexpr std::size_t kMaxWord2 = decltype(WordEntry::Word2)::kCapacity;
constexpr std::size_t kMaxPosText = decltype(WordEntry::PosText)::kCapacity;
constexpr std::size_t kMaxLine = Text255::kCapacity;
// A form's surface goes through FormEntry whole when it fits the word.
static_assert(decltype(FormEntry::Surface)::kCapacity >= kMaxWord &&
              decltype(FormEntry::Surface)::kCapacity >= kMaxWord2);
// The general way's kana text holds two bytes for every code of a reading.
static_assert(2 * kMaxCodes <= decltype(ReadingToText(ReadingCode()))::kCapacity);

// The composition below writes the entry's runs of pieces and the row's
// pieces in turn: run, ending kana, run, surface, run, part-of-speech tail.
constexpr bool RowPiecesAreEndingSurfaceTail() {
  constexpr LinePiece kRowPieces[] = {LinePiece::kEndingKana,
                                      LinePiece::kSurface, LinePiece::kPosTail};
  std::size_t next = 0;
  for (LinePiece piece : kLineLayout) {
    if (!IsRowPiece(piece)) continue;
    if (next == std::size(kRowPieces) || piece != kRowPieces[next]) return false;
    ++next;
  }
  return next == std::size(kRowPieces) && IsRowPiece(std::end(kLineLayout)[-1]);
}
static_assert(RowPiecesAreEndingSurfaceTail());
constexpr std::size_t kEntryRuns = 3;

// A table row as the listing writes it: the texts of every form of that
// row, whatever the entry.
struct ListingRow {
  std::string_view kana;        // the ending's reading as text
  std::string_view surface[2];  // written ending: [0] kana, [1] kanji
  // The part-of-speech tail and the line end: [0] with the tag, [1] after
  // a name.
  std::string_view tail[2];
};

struct ListingTable {
  std::vector<ListingRow> rows;
  bool has_kanji = false;
  // The longest of each text over the rows, for the cut checks; the tails
  // without their line end.
  std::size_t max_codes = 0, max_kana = 0, max_surface = 0, max_tail = 0;
};

class ListingTables {
 public:
  ListingTables() {
    // Every text stays in storage_, which is never resized after this.
    storage_.reserve(kStorageReserve);
    for (int kind = VerbIku; kind <= VerbSuru; ++kind) {
      Build(TableOf(static_cast<VerbKind>(kind)), &tables_[kind]);
    }
    assert(storage_.size() <= kStorageReserve);
  }
  const ListingTable& Of(VerbKind kind) const { return tables_[kind]; }

 private:
  static constexpr std::size_t kStorageReserve = 16 * 1024;

  std::string_view Keep(std::string_view text) {
    const std::size_t at = storage_.size();
    storage_.append(text);
    return std::string_view(storage_).substr(at, text.size());
  }

  std::string_view KeepTail(const ConjugationTable& table,
                            const ConjugationRow& row, bool named,
                            std::size_t* max_tail) {
    FormEntry form;
    form.ConnCode = row.ConnCode;
    form.FormCode = row.FormCode;
    Text255 tail;
    AppendListingPosTail(table.Tag, form, named, &tail);
    *max_tail = std::max(*max_tail, tail.size());
    tail.append(kLineEnd);
    return Keep(tail);
  }

  void Build(const ConjugationTable& table, ListingTable* out) {
    assert(table.rows.size() <= kMaxTableRows);
    out->has_kanji = table.HasKanji;
    for (const ConjugationRow& row : table.rows) {
      ListingRow listed;
      listed.kana = Keep(ReadingToText(row.Reading));
      listed.surface[0] = Keep(row.Kana);
      listed.surface[1] = Keep(row.Kanji);
      listed.tail[0] = KeepTail(table, row, false, &out->max_tail);
      listed.tail[1] = KeepTail(table, row, true, &out->max_tail);
      out->max_codes = std::max(out->max_codes, row.Reading.size());
      out->max_kana = std::max(out->max_kana, listed.kana.size());
      out->max_surface = std::max(
          {out->max_surface, row.Kana.size(), row.Kanji.size()});
      out->rows.push_back(listed);
    }
  }

  std::string storage_;
  ListingTable tables_[VerbSuru + 1];
};

const ListingTables& Listings() {
  static const ListingTables tables;
  return tables;
}

// Appends bytes at *at. Most pieces are short: they go as two fixed-size
// copies that may overlap, which the compiler writes inline, instead of a
// call for each; only the piece's own bytes are read.
inline void Put(std::string_view bytes, char** at) {
  const char* from = bytes.data();
  const std::size_t size = bytes.size();
  char* to = *at;
  if (size >= 16) {
    for (std::size_t done = 0; done + 16 < size; done += 16) {
      std::memcpy(to + done, from + done, 16);
    }
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + size - 2, from + size - 2, 2);
  } else if (size == 1) {
    *to = *from;
  }
  *at += size;
}

// The reading's text, two bytes a code, at buffer; returns its size.
std::size_t PutReadingText(const ReadingCode& reading, char* buffer) {
  const std::string_view codes = reading.view();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(codes[i]);
    if (code < kFirstReadingCode) {  // no character: as ReadingToText has it
      const Text64 text = ReadingToText(reading);
      std::memcpy(buffer, text.data(), text.size());
      return text.size();
    }
    const std::uint16_t ch = ReadingCodeTable[code - kFirstReadingCode];
    buffer[2 * i] = static_cast<char>(ch >> 8);
    buffer[2 * i + 1] = static_cast<char>(ch & 0xFF);
  }
  return 2 * codes.size();
}

}  // namespace

void ListingSink::AcceptForm(const WordEntry&, const FormEntry&,
                             std::string_view line) {
  out_->WriteLine(line);
}

bool ListEntry(const WordEntry& entry, const Recognition& recognition,
               Text255* line, OutputSink* out) {
  const ListingTable& table = Listings().Of(recognition.VerbKind);
  const bool split = entry.SplitPos != 0;
  const bool named = !split && recognition.PosNameCode != 0;
  const PosHead head = ListingPosHead(
      split, named, named ? PosName(entry.PosText) : std::string_view());
  const std::size_t head_size = head.text.size() + head.mark.size();
  const std::size_t stem_codes = entry.Reading.size();
  const std::string_view word = entry.Word;
  // Whatever any row adds, nothing may reach a cut; the general way gives
  // a cut entry its exact bytes.
  const bool fits =
      stem_codes + table.max_codes <= kMaxCodes &&
      (split ? table.max_surface <= kMaxWord2
             : word.size() + table.max_surface <= kMaxWord) &&
      head_size + table.max_tail <= kMaxPosText &&
      2 * stem_codes + table.max_kana + word.size() + table.max_surface +
              head_size + table.max_tail + MarksSize(split) <=
          kMaxLine &&
      (!split || entry.SplitPos - 1u == stem_codes);
  if (!fits) {
    ListingSink listing(out);
    ExpandEntry(entry, recognition, true, line, &listing);
    return false;
  }

  // The entry's pieces, then its runs: what lies between the row's pieces.
  char stem_kana[2 * kMaxCodes];
  char pos_head[kMaxPosText];  // a bare array: a text would be zeroed first
  char* head_end = pos_head;
  Put(head.text, &head_end);
  Put(head.mark, &head_end);
  LinePieces pieces = LineMarks(split);
  pieces[LinePiece::kStemKana] =
      std::string_view(stem_kana, PutReadingText(entry.Reading, stem_kana));
  pieces[LinePiece::kWord] = word;
  pieces[LinePiece::kPosHead] = std::string_view(pos_head, head_size);
  assert(pieces[LinePiece::kStemKana].size() == 2 * stem_codes);
  char run_bytes[kMaxLine];
  std::string_view runs[kEntryRuns];
  std::size_t run = 0;
  char* run_end = run_bytes;
  const char* run_start = run_bytes;
  for (LinePiece piece : kLineLayout) {
    if (IsRowPiece(piece)) {
      runs[run++] = std::string_view(
          run_start, static_cast<std::size_t>(run_end - run_start));
      run_start = run_end;
    } else {
      Put(pieces[piece], &run_end);
    }
  }

  const int kanji = (recognition.KanjiSurface && table.has_kanji) ? 1 : 0;
  const int tail = named ? 1 : 0;
  // Composed in the sink's own buffer when it lends one.
  constexpr std::size_t kEntryRoom =
      kMaxTableRows * (kMaxLine + kLineEnd.size());
  char own[kEntryRoom];
  char* const lent = out->Reserve(kEntryRoom);
  char* const buffer = lent != nullptr ? lent : own;
  char* at = buffer;
  char* last = buffer;
  for (const ListingRow& row : table.rows) {
    last = at;
    Put(runs[0], &at);
    Put(row.kana, &at);
    Put(runs[1], &at);
    Put(row.surface[kanji], &at);
    Put(runs[2], &at);
    Put(row.tail[tail], &at);
  }
  line->assign(std::string_view(
      last, static_cast<std::size_t>(at - last) - kLineEnd.size()));
  const auto size = static_cast<std::size_t>(at - buffer);
  if (lent != nullptr) {
    out->Commit(size);
  } else {
    out->Write(std::string_view(buffer, size));
  }
  return true;
}

}  // namespace moriven
