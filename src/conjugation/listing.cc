#include "conjugation/listing.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "conjugation/line_layout.h"
#include "conjugation/tables.h"
#include "text/reading_code.h"

namespace moriven {
namespace {

// Where the general way cuts: the composed entry's fields and its line. An
// entry that any row could bring to one of them goes that way.
constexpr std::size_t kMaxCodes = decltype(WordEntry::reading)::kCapacity;
constexpr std::size_t kMaxWord = decltype(WordEntry::word)::kCapacity;
constexpr std::size_t kMaxWord2 = decltype(WordEntry::word2)::kCapacity;
constexpr std::size_t kMaxPosText = decltype(WordEntry::pos_text)::kCapacity;
constexpr std::size_t kMaxLine = Text255::kCapacity;
// A form's surface goes through FormEntry whole when it fits the word.
static_assert(decltype(FormEntry::surface)::kCapacity >= kMaxWord &&
              decltype(FormEntry::surface)::kCapacity >= kMaxWord2);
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

// The lines are copied together in whole chunks of kChunk bytes, which the
// compiler writes as a few wide moves instead of a call for each short
// piece. A ChunkedText's bytes start storage of its own that runs on to a
// whole chunk past its last whole chunk (ChunkedStorage), so a chunked copy
// reads only that storage. The room it is copied into takes up to
// kChunk - 1 bytes beyond the text, which the next piece overwrites.
constexpr std::size_t kChunk = 16;

constexpr std::size_t ChunkedStorage(std::size_t size) {
  return kChunk * (1 + size / kChunk);
}

class ChunkedText {
 public:
  ChunkedText() = default;
  // REQUIRES: data starts storage of storage_size bytes, at least
  // ChunkedStorage(size).
  ChunkedText(const char* data, std::size_t size, std::size_t storage_size)
      : data_(data), size_(size) {
    assert(storage_size >= ChunkedStorage(size));
    (void)storage_size;
  }
  // Writes the text at *at and moves *at past it.
  void PutAt(char** at) const {
    // Most pieces fit one chunk: the first is copied without a test.
    std::memcpy(*at, data_, kChunk);
    for (std::size_t done = kChunk; done < size_; done += kChunk) {
      std::memcpy(*at + done, data_ + done, kChunk);
    }
    *at += size_;
  }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Copies a short piece without a call: two fixed-size copies that may
// overlap, reading only the piece's own bytes.
inline void CopyShort(std::string_view piece, char* to) {
  const char* from = piece.data();
  const std::size_t size = piece.size();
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
}

// A table row as the listing writes it: the texts of every form of that
// row, whatever the entry.
struct ListingRow {
  ChunkedText kana;        // the ending's reading as text
  ChunkedText surface[2];  // written ending: [0] kana, [1] kanji
  // The part-of-speech tail and the line end: [0] with the tag, [1] after
  // a name.
  ChunkedText tail[2];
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
    for (int kind = kVerbIku; kind <= kVerbSuru; ++kind) {
      Build(TableOf(static_cast<VerbKind>(kind)), &tables_[kind]);
    }
    assert(storage_.size() <= kStorageReserve);
  }
  const ListingTable& Of(VerbKind kind) const { return tables_[kind]; }

 private:
  static constexpr std::size_t kStorageReserve = 16 * 1024;

  ChunkedText Keep(std::string_view text) {
    const std::size_t at = storage_.size();
    const std::size_t storage_size = ChunkedStorage(text.size());
    storage_.append(text);
    storage_.append(storage_size - text.size(), '\0');
    return ChunkedText(storage_.data() + at, text.size(), storage_size);
  }

  ChunkedText KeepTail(const ConjugationTable& table,
                       const ConjugationRow& row, bool named,
                       std::size_t* max_tail) {
    FormEntry form;
    form.conn_code = row.conn_code;
    form.form_code = row.form_code;
    Text255 tail;
    AppendListingPosTail(table.tag, form, named, &tail);
    *max_tail = std::max(*max_tail, tail.size());
    tail.append(kLineEnd);
    return Keep(tail);
  }

  void Build(const ConjugationTable& table, ListingTable* out) {
    assert(table.rows.size() <= kMaxTableRows);
    out->has_kanji = table.has_kanji;
    for (const ConjugationRow& row : table.rows) {
      ListingRow listed;
      const Text64 kana = ReadingToText(row.reading);
      listed.kana = Keep(kana);
      listed.surface[0] = Keep(row.kana);
      listed.surface[1] = Keep(row.kanji);
      listed.tail[0] = KeepTail(table, row, false, &out->max_tail);
      listed.tail[1] = KeepTail(table, row, true, &out->max_tail);
      out->max_codes = std::max(out->max_codes, row.reading.size());
      out->max_kana = std::max(out->max_kana, kana.size());
      out->max_surface = std::max(
          {out->max_surface, row.kana.size(), row.kanji.size()});
      out->rows.push_back(listed);
    }
  }

  std::string storage_;
  ListingTable tables_[kVerbSuru + 1];
};

const ListingTables& Listings() {
  static const ListingTables tables;
  return tables;
}

constexpr LinePieces kUnsplitMarks = LineMarks(false);
constexpr LinePieces kSplitMarks = LineMarks(true);

// An entry's runs of pieces, each at the start of its own chunked storage.
// Their padding is left as it is: what a chunked copy brings along is
// overwritten by the next piece or lies past the committed bytes.
struct EntryRuns {
  char bytes[kMaxLine + kEntryRuns * kChunk];  // a bare array: not zeroed
  ChunkedText text[kEntryRuns];
  std::size_t count = 0;
  char* start = bytes;
  char* end = bytes;
};

// One piece of the layout: an entry's piece goes on the current run, a
// row's piece ends it. Unrolled over the layout, so that no piece is
// looked at twice.
template <LinePiece kPiece>
inline void ComposeRunPiece(const LinePieces& pieces, EntryRuns* runs) {
  if constexpr (kPiece == LinePiece::kStemKana) {
    runs->end += pieces[kPiece].size();  // written in place, see ListEntry
  } else if constexpr (IsRowPiece(kPiece)) {
    const auto size = static_cast<std::size_t>(runs->end - runs->start);
    runs->text[runs->count++] =
        ChunkedText(runs->start, size, ChunkedStorage(size));
    runs->start = runs->end = runs->start + ChunkedStorage(size);
    assert(runs->start <= std::end(runs->bytes));
  } else {
    CopyShort(pieces[kPiece], runs->end);
    runs->end += pieces[kPiece].size();
  }
}

template <std::size_t... kIndex>
void ComposeRuns(const LinePieces& pieces, EntryRuns* runs,
                 std::index_sequence<kIndex...>) {
  (ComposeRunPiece<kLineLayout[kIndex]>(pieces, runs), ...);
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
    const std::uint16_t ch = kReadingCodeTable[code - kFirstReadingCode];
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
  const ListingTable& table = Listings().Of(recognition.verb_kind);
  const bool split = entry.split_pos != 0;
  const bool named = !split && recognition.pos_name_code != 0;
  const PosHead head = ListingPosHead(
      split, named, named ? PosName(entry.pos_text) : std::string_view());
  const std::size_t head_size = head.text.size() + head.mark.size();
  const std::size_t stem_codes = entry.reading.size();
  const std::string_view word = entry.word;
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
      (!split || entry.split_pos - 1u == stem_codes);
  if (!fits) {
    ListingSink listing(out);
    ExpandEntry(entry, recognition, true, line, &listing);
    return false;
  }

  // The entry's pieces, then its runs: what lies between the row's pieces.
  // The stem's kana goes straight where its run begins: it leads the line.
  static_assert(kLineLayout[0] == LinePiece::kStemKana);
  EntryRuns runs;
  const std::size_t stem_kana_size = PutReadingText(entry.reading, runs.bytes);
  assert(stem_kana_size == 2 * stem_codes);
  LinePieces pieces = split ? kSplitMarks : kUnsplitMarks;
  pieces[LinePiece::kStemKana] = std::string_view(runs.bytes, stem_kana_size);
  pieces[LinePiece::kWord] = word;
  pieces[LinePiece::kPosHead] = head.text;
  pieces[LinePiece::kNameMark] = head.mark;
  ComposeRuns(pieces, &runs, std::make_index_sequence<kLinePieceCount>());

  const int kanji = (recognition.kanji_surface && table.has_kanji) ? 1 : 0;
  const int tail = named ? 1 : 0;
  // Composed in the sink's own buffer when it lends one.
  constexpr std::size_t kEntryRoom =
      kMaxTableRows * (kMaxLine + kLineEnd.size()) + kChunk;
  char own[kEntryRoom];
  char* const lent = out->Reserve(kEntryRoom);
  char* const buffer = lent != nullptr ? lent : own;
  char* at = buffer;
  char* last = buffer;
  // Held apart from runs, whose bytes the copies could alias: the compiler
  // keeps these in registers.
  const ChunkedText run0 = runs.text[0], run1 = runs.text[1],
                    run2 = runs.text[2];
  for (const ListingRow& row : table.rows) {
    last = at;
    run0.PutAt(&at);
    row.kana.PutAt(&at);
    run1.PutAt(&at);
    row.surface[kanji].PutAt(&at);
    run2.PutAt(&at);
    row.tail[tail].PutAt(&at);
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
