#include "conjugation/listing.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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
static_assert(2 * kMaxCodes <=
              decltype(ReadingToText(ReadingCode()))::kCapacity);

// The line's shape follows from the entry alone: its marks, its head and
// which pieces the entry brings (see ListingPosHead).
enum class EntryShape : std::uint8_t {
  kExtended,  // unsplit, the extended head
  kPhrase,    // split, the phrase head
  kNamed,     // unsplit, the entry's name as head
};
constexpr int kShapeCount = 3;

constexpr bool IsSplit(EntryShape shape) {
  return shape == EntryShape::kPhrase;
}
constexpr bool IsNamed(EntryShape shape) { return shape == EntryShape::kNamed; }

// The pieces whose text the entry brings: its stem's kana, its word and,
// with a name, the name. The others are marks or come from the row or the
// shape, the same for every entry of that shape: what lies between two of
// the entry's pieces is composed once for each row at start.
constexpr bool IsEntryPiece(LinePiece piece, EntryShape shape) {
  return piece == LinePiece::kStemKana || piece == LinePiece::kWord ||
         (piece == LinePiece::kPosHead && IsNamed(shape));
}

constexpr std::size_t EntryPieceCount(EntryShape shape) {
  std::size_t count = 0;
  for (LinePiece piece : kLineLayout) count += IsEntryPiece(piece, shape);
  return count;
}
constexpr std::size_t kMaxEntryPieces = EntryPieceCount(EntryShape::kNamed);

// A line is then the entry's pieces, each followed by a row's run: nothing
// comes before the first of them.
static_assert(IsEntryPiece(kLineLayout[0], EntryShape::kExtended) &&
              IsEntryPiece(kLineLayout[0], EntryShape::kPhrase) &&
              IsEntryPiece(kLineLayout[0], EntryShape::kNamed));
static_assert(EntryPieceCount(EntryShape::kExtended) == 2 &&
              EntryPieceCount(EntryShape::kPhrase) == 2 &&
              kMaxEntryPieces == 3);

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
  std::string_view view() const { return {data_, size_}; }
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

// A table row for one shape and written form: the runs of its line that
// follow each of the entry's pieces, the last with the line end.
struct RowRuns {
  ChunkedText after[kMaxEntryPieces];
};

struct ListingTable {
  // [shape][kanji]: every row's runs; [kanji] is 1 for the kanji surfaces.
  std::vector<RowRuns> rows[kShapeCount][2];
  bool has_kanji = false;
  // The longest of each text over the rows, for the cut checks; the tails
  // without their line end.
  std::size_t max_codes = 0, max_kana = 0, max_surface = 0, max_tail = 0;
};

class ListingTables : public RecodedCache {
 public:
  // Each line ends in line_end; with recoding, the runs are kept converted.
  explicit ListingTables(std::string_view line_end,
                         Recoding* recoding = nullptr)
      : line_end_(line_end), recoding_(recoding) {
    for (int kind = kVerbIku; kind <= kVerbSuru; ++kind) {
      Build(TableOf(static_cast<VerbKind>(kind)), &tables_[kind]);
    }
    if (recoding_ != nullptr) KeepCodeKana();
  }
  const ListingTable& Of(VerbKind kind) const { return tables_[kind]; }

  // With recoding, each reading code's character converted, copied whole.
  struct CodeKana {
    char bytes[7] = {};
    std::uint8_t size = 0;
  };
  // REQUIRES: code >= kFirstReadingCode; has_code_kana().
  const CodeKana& KanaOf(std::uint8_t code) const {
    return code_kana_[code - kFirstReadingCode];
  }
  // False when a converted character does not fit a CodeKana.
  bool has_code_kana() const { return has_code_kana_; }

 private:
  // The texts are kept one after another in blocks that never move, so
  // that the rows read close together.
  static constexpr std::size_t kBlockSize = 16 * 1024;

  ChunkedText Keep(std::string_view sjis) {
    std::string recoded;
    if (recoding_ != nullptr) recoding_->Recode(sjis, &recoded);
    const std::string_view text = recoding_ != nullptr ? recoded : sjis;
    const std::size_t storage_size = ChunkedStorage(text.size());
    assert(storage_size <= kBlockSize);
    if (blocks_.empty() || block_used_ + storage_size > kBlockSize) {
      blocks_.push_back(std::make_unique<char[]>(kBlockSize));  // zeroed
      block_used_ = 0;
    }
    char* const at = blocks_.back().get() + block_used_;
    std::memcpy(at, text.data(), text.size());
    block_used_ += storage_size;
    return ChunkedText(at, text.size(), storage_size);
  }

  // The row's line for shape in layout order, the entry's pieces left out:
  // the runs that follow them.
  RowRuns KeepRuns(const ConjugationTable& table, const ConjugationRow& row,
                   EntryShape shape, bool kanji, std::size_t* max_tail) {
    const Text64 kana = ReadingToText(row.reading);
    const Text255 tail = PosTail(table, row, IsNamed(shape));
    *max_tail = std::max(*max_tail, tail.size());
    const PosHead head = ListingPosHead(IsSplit(shape), IsNamed(shape), {});
    LinePieces pieces = LineMarks(IsSplit(shape));
    pieces[LinePiece::kEndingKana] = kana;
    pieces[LinePiece::kSurface] = kanji ? row.kanji : row.kana;
    pieces[LinePiece::kPosHead] = head.text;
    pieces[LinePiece::kNameMark] = head.mark;
    pieces[LinePiece::kPosTail] = tail;

    std::string runs[kMaxEntryPieces];
    std::size_t count = 0;
    for (LinePiece piece : kLineLayout) {
      if (IsEntryPiece(piece, shape)) {
        ++count;
      } else {
        runs[count - 1].append(pieces[piece]);
      }
    }
    assert(count == EntryPieceCount(shape));
    runs[count - 1].append(line_end_);
    RowRuns kept;
    for (std::size_t i = 0; i < count; ++i) kept.after[i] = Keep(runs[i]);
    return kept;
  }

  static Text255 PosTail(const ConjugationTable& table,
                         const ConjugationRow& row, bool named) {
    FormEntry form;
    form.conn_code = row.conn_code;
    form.form_code = row.form_code;
    Text255 tail;
    AppendListingPosTail(table.tag, form, named, &tail);
    return tail;
  }

  void Build(const ConjugationTable& table, ListingTable* out) {
    assert(table.rows.size() <= kMaxTableRows);
    out->has_kanji = table.has_kanji;
    for (const ConjugationRow& row : table.rows) {
      for (EntryShape shape :
           {EntryShape::kExtended, EntryShape::kPhrase, EntryShape::kNamed}) {
        for (int kanji : {0, 1}) {
          out->rows[static_cast<int>(shape)][kanji].push_back(
              KeepRuns(table, row, shape, kanji == 1, &out->max_tail));
        }
      }
      out->max_codes = std::max(out->max_codes, row.reading.size());
      out->max_kana =
          std::max(out->max_kana, ReadingToText(row.reading).size());
      out->max_surface =
          std::max({out->max_surface, row.kana.size(), row.kanji.size()});
    }
  }

  std::string_view line_end_;
  Recoding* recoding_;  // only while the tables are built
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = 0;
  ListingTable tables_[kVerbSuru + 1];
  CodeKana code_kana_[kReadingCodeCount];
  bool has_code_kana_ = false;

  void KeepCodeKana() {
    for (std::size_t i = 0; i < kReadingCodeTable.size(); ++i) {
      const std::uint16_t ch = kReadingCodeTable[i];
      const char sjis[] = {static_cast<char>(ch >> 8),
                           static_cast<char>(ch & 0xFF)};
      std::string recoded;
      recoding_->Recode(std::string_view(sjis, 2), &recoded);
      if (recoded.size() > sizeof(CodeKana::bytes)) return;
      std::memcpy(code_kana_[i].bytes, recoded.data(), recoded.size());
      code_kana_[i].size = static_cast<std::uint8_t>(recoded.size());
    }
    has_code_kana_ = true;
  }
};

// The tables for lines that end in line_end (kLineEnd or kLfLineEnd).
const ListingTables& Listings(std::string_view line_end) {
  if (line_end == kLfLineEnd) {
    static const ListingTables lf_tables(kLfLineEnd);
    return lf_tables;
  }
  static const ListingTables tables(kLineEnd);
  return tables;
}

// The tables in recoding's charset, kept in its cache (UTF-8 lines end
// in LF).
const ListingTables& RecodedListings(Recoding* recoding) {
  std::unique_ptr<RecodedCache>& cache = recoding->cache();
  if (!cache) cache = std::make_unique<ListingTables>(kLfLineEnd, recoding);
  return static_cast<const ListingTables&>(*cache);
}

constexpr std::size_t kSplitMarksSize = MarksSize(true);
constexpr std::size_t kUnsplitMarksSize = MarksSize(false);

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

// Every row's line at at, one after another: each of the entry's pieces
// followed by the row's run after it. Returns the end and sets *last to
// where the last line starts.
template <std::size_t kPieces>
char* ComposeRows(const RowRuns* rows, std::size_t count,
                  const ChunkedText (&entry_pieces)[kMaxEntryPieces], char* at,
                  char** last) {
  static_assert(kPieces == 2 || kPieces == 3);
  // Copied apart from the storage that the copies could alias, so that the
  // compiler keeps them in registers instead of reading them anew after
  // every copy; each row's runs likewise before its line is written.
  const ChunkedText stem = entry_pieces[0], word = entry_pieces[1],
                    name = entry_pieces[2];
  char* line = at;
  for (std::size_t i = 0; i < count; ++i) {
    const RowRuns runs = rows[i];
    line = at;
    stem.PutAt(&at);
    runs.after[0].PutAt(&at);
    word.PutAt(&at);
    runs.after[1].PutAt(&at);
    if constexpr (kPieces == 3) {
      name.PutAt(&at);
      runs.after[2].PutAt(&at);
    }
  }
  *last = line;
  return at;
}

// The reading's kana from the tables' converted characters at at, as
// recoding the text PutReadingText gives would write them (room for
// sizeof(CodeKana) bytes a code); returns the end, or nullptr when a code
// stands for no character or the tables hold no converted kana.
char* PutRecodedReading(const ListingTables& tables, const ReadingCode& reading,
                        char* at) {
  if (!tables.has_code_kana()) return nullptr;
  for (char c : reading.view()) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < kFirstReadingCode) return nullptr;
    const ListingTables::CodeKana& kana = tables.KanaOf(code);
    std::memcpy(at, &kana, sizeof kana);
    at += kana.size;
  }
  return at;
}

// The rows of an entry whose pieces are sjis_pieces, converted: the stem's
// kana a code at a time, the other pieces converted once, the rows' runs
// from the converted tables, written straight to the recoding's target.
void ListConverted(Recoding* recoding, const ReadingCode& reading,
                   const ChunkedText (&sjis_pieces)[kMaxEntryPieces],
                   bool named, EntryShape shape, int kanji, VerbKind verb) {
  const ListingTables& tables = RecodedListings(recoding);
  const ListingTable& table = tables.Of(verb);
  const std::vector<RowRuns>& rows = table.rows[static_cast<int>(shape)][kanji];
  assert(recoding->growth() <= 3);
  constexpr std::size_t kPieceRoom =
      ChunkedStorage(3 * kMaxLine + Recoding::kRecodeSlack);
  char bytes[kMaxEntryPieces * kPieceRoom];  // a bare array: not zeroed
  ChunkedText pieces[kMaxEntryPieces];
  static_assert(kMaxCodes * sizeof(ListingTables::CodeKana) <= kPieceRoom);
  for (std::size_t i = 0; i < (named ? 3u : 2u); ++i) {
    char* const stem_end =
        i == 0 ? PutRecodedReading(tables, reading, bytes) : nullptr;
    if (stem_end != nullptr) {
      pieces[0] = ChunkedText(bytes, static_cast<std::size_t>(stem_end - bytes),
                              kPieceRoom);
      continue;
    }
    char* const piece = bytes + i * kPieceRoom;
    pieces[i] = ChunkedText(
        piece, recoding->RecodeAt(sjis_pieces[i].view(), piece), kPieceRoom);
  }
  // Every line of at most kMaxLine bytes, grown by the conversion.
  constexpr std::size_t kRoom =
      kMaxTableRows * 3 * (kMaxLine + kLineEnd.size()) + kChunk;
  OutputSink* target = recoding->target();
  std::unique_ptr<char[]> own;
  char* buffer = target->Reserve(kRoom);
  char* const lent = buffer;
  if (buffer == nullptr) {
    own = std::make_unique_for_overwrite<char[]>(kRoom);
    buffer = own.get();
  }
  char* last = buffer;
  char* const at =
      named ? ComposeRows<3>(rows.data(), rows.size(), pieces, buffer, &last)
            : ComposeRows<2>(rows.data(), rows.size(), pieces, buffer, &last);
  const auto size = static_cast<std::size_t>(at - buffer);
  if (lent != nullptr) {
    target->Commit(size);
  } else {
    target->Write(std::string_view(buffer, size));
  }
}

}  // namespace

void ListingSink::AcceptForm(const WordEntry&, const FormEntry&,
                             std::string_view line) {
  out_->WriteLine(line);
}

bool ListEntry(const WordEntry& entry, const Recognition& recognition,
               Text255* line, OutputSink* out) {
  const std::string_view line_end = out->line_end();
  const ListingTable& table = Listings(line_end).Of(recognition.verb_kind);
  const bool split = entry.split_pos != 0;
  const bool named = !split && recognition.pos_name_code != 0;
  const PosHead head = ListingPosHead(
      split, named, named ? PosName(entry.pos_text) : std::string_view());
  const std::size_t head_size = head.text.size() + head.mark.size();
  const std::size_t stem_codes = entry.reading.size();
  const std::string_view word = entry.word;
  // Whatever any row adds, nothing may reach a cut; the general way gives
  // a cut entry its exact bytes.
  const bool fits = stem_codes + table.max_codes <= kMaxCodes &&
                    (split ? table.max_surface <= kMaxWord2
                           : word.size() + table.max_surface <= kMaxWord) &&
                    head_size + table.max_tail <= kMaxPosText &&
                    2 * stem_codes + table.max_kana + word.size() +
                            table.max_surface + head_size + table.max_tail +
                            (split ? kSplitMarksSize : kUnsplitMarksSize) <=
                        kMaxLine &&
                    (!split || entry.split_pos - 1u == stem_codes);
  if (!fits) {
    ListingSink listing(out);
    ExpandEntry(entry, recognition, true, line, &listing);
    return false;
  }

  // The entry's pieces, each at the start of chunked storage of its own.
  // Their padding is left as it is: what a chunked copy brings along is
  // overwritten by the next piece or lies past the committed bytes.
  constexpr std::size_t kStemRoom = ChunkedStorage(2 * kMaxCodes);
  constexpr std::size_t kWordRoom = ChunkedStorage(kMaxWord);
  constexpr std::size_t kNameRoom = ChunkedStorage(kMaxPosText);
  char bytes[kStemRoom + kWordRoom + kNameRoom];  // a bare array: not zeroed
  ChunkedText entry_pieces[kMaxEntryPieces];
  const std::size_t stem_kana_size = PutReadingText(entry.reading, bytes);
  assert(stem_kana_size == 2 * stem_codes);
  entry_pieces[0] = ChunkedText(bytes, stem_kana_size, kStemRoom);
  CopyShort(word, bytes + kStemRoom);
  entry_pieces[1] = ChunkedText(bytes + kStemRoom, word.size(), kWordRoom);
  if (named) {
    char* const name = bytes + kStemRoom + kWordRoom;
    CopyShort(head.text, name);
    entry_pieces[2] = ChunkedText(name, head.text.size(), kNameRoom);
  }
  const EntryShape shape = split   ? EntryShape::kPhrase
                           : named ? EntryShape::kNamed
                                   : EntryShape::kExtended;
  const int kanji = (recognition.kanji_surface && table.has_kanji) ? 1 : 0;
  const std::vector<RowRuns>& rows = table.rows[static_cast<int>(shape)][kanji];

  constexpr std::size_t kEntryRoom =
      kMaxTableRows * (kMaxLine + kLineEnd.size()) + kChunk;
  static_assert(kLfLineEnd.size() <= kLineEnd.size());
  if (Recoding* recoding = out->recoding()) {
    ListConverted(recoding, entry.reading, entry_pieces, named, shape, kanji,
                  recognition.verb_kind);
    // line: the last form's line, as the program's own bytes.
    char own[kMaxLine + kLineEnd.size() + kChunk];
    char* last = own;
    char* const at =
        named ? ComposeRows<3>(&rows.back(), 1, entry_pieces, own, &last)
              : ComposeRows<2>(&rows.back(), 1, entry_pieces, own, &last);
    line->assign(std::string_view(
        own, static_cast<std::size_t>(at - own) - line_end.size()));
    return true;
  }

  // Composed in the sink's own buffer when it lends one.
  char own[kEntryRoom];
  char* const lent = out->Reserve(kEntryRoom);
  char* const buffer = lent != nullptr ? lent : own;
  char* last = buffer;
  char* const at = named ? ComposeRows<3>(rows.data(), rows.size(),
                                          entry_pieces, buffer, &last)
                         : ComposeRows<2>(rows.data(), rows.size(),
                                          entry_pieces, buffer, &last);
  line->assign(std::string_view(
      last, static_cast<std::size_t>(at - last) - line_end.size()));
  const auto size = static_cast<std::size_t>(at - buffer);
  if (lent != nullptr) {
    out->Commit(size);
  } else {
    out->Write(std::string_view(buffer, size));
  }
  return true;
}

}  // namespace moriven
