#include "conjugation/expansion.h"

#include <algorithm>
#include <charconv>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

int ListingFormCount(VerbKind kind) {
  const int rows = static_cast<int>(TableOf(kind).rows.size());
  FormEntry form;
  int count = 0;
  for (int n = 0; n < rows; ++n) {
    FillForm(kind, n, true, false, &form);
    if (!form.Reading.empty()) ++count;
  }
  return count;
}

Text255 EntryLineText(const WordEntry& entry) {
  Text255 line;
  LineText(entry, ReadingToText(entry.Reading).view(), &line);
  return line;
}

}  // namespace moriven

namespace moriven {
namespace {

constexpr std::size_t kCopyChunk = 16;

// A table row as the listing writes it: the texts of every form of that
// row, whatever the entry.
struct ListingRow {
  std::string_view kana;        // the ending's reading as text
  std::string_view surface[2];  // written ending: [0] kana, [1] kanji
  std::string_view tagged;      // "tag,conn,form" and the line end
  std::string_view coded;       // "conn,form" (after a name's ".") and it
  std::size_t codes;            // reading codes of the ending
};

struct ListingTable {
  std::vector<ListingRow> rows;
  bool has_kanji = false;
  // The longest of each text over the rows, for the cut checks.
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
    storage_.append(kCopyChunk, '\0');  // lets a chunk start at any text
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

  void Build(const ConjugationTable& table, ListingTable* out) {
    out->has_kanji = table.HasKanji;
    for (const ConjugationRow& row : table.rows) {
      FormEntry form;
      form.ConnCode = row.ConnCode;
      form.FormCode = row.FormCode;
      Text255 tagged(table.Tag);
      AppendCodes(form, &tagged);
      tagged.append(kLineEnd);
      ListingRow listed;
      listed.kana = Keep(ReadingToText(row.Reading));
      listed.surface[0] = Keep(row.Kana);
      listed.surface[1] = Keep(row.Kanji);
      listed.tagged = Keep(tagged);
      listed.coded = listed.tagged.substr(table.Tag.size() + 1);
      listed.codes = row.Reading.size();
      out->max_codes = std::max(out->max_codes, listed.codes);
      out->max_kana = std::max(out->max_kana, listed.kana.size());
      out->max_surface = std::max(
          {out->max_surface, row.Kana.size(), row.Kanji.size()});
      out->max_tail = std::max(out->max_tail,
                               listed.tagged.size() - kLineEnd.size());
      out->rows.push_back(listed);
    }
  }

  std::string storage_;
  ListingTable tables_[VerbSuru + 1];
};

// Appends bytes at *at in whole chunks: up to kCopyChunk bytes past
// each text are read and written (the next text or the slack of the
// buffer takes them), which spares a call for each short copy.
inline void Put(std::string_view bytes, char** at) {
  // Most texts fit one chunk: the first is copied without a test.
  std::memcpy(*at, bytes.data(), kCopyChunk);
  for (std::size_t i = kCopyChunk; i < bytes.size(); i += kCopyChunk) {
    std::memcpy(*at + i, bytes.data() + i, kCopyChunk);
  }
  *at += bytes.size();
}

const ListingTables& Listings() {
  static const ListingTables tables;
  return tables;
}

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxWord = 64;
constexpr std::size_t kMaxCodes = 32;
constexpr std::size_t kMaxRows = 24;  // more than any table has
// The fixed texts of a line, as views (a literal would be measured anew
// for every entry).
constexpr std::string_view kReadingSplit = "/";
constexpr std::string_view kWordOpen = "\t\"";
constexpr std::string_view kWordsSplit = "\"/\"";
constexpr std::string_view kWordClose = "\":";
// The fixed bytes of a line: TAB, quote, quote, colon, "/" of the reading
// and the "/" with its two quotes between the split's words.
constexpr std::size_t kLineMarks = 8;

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

// The parts one after another in buffer from size on, then a chunk of zeros, so that
// Put may read past the end.
std::string_view Compose(char* buffer, std::size_t size,
                         std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (part.empty()) continue;  // may have no bytes at all to point to
    std::memcpy(buffer + size, part.data(), part.size());
    size += part.size();
  }
  std::memset(buffer + size, 0, kCopyChunk);
  return std::string_view(buffer, size);
}

}  // namespace

void ListEntry(const WordEntry& entry, const Recognition& recognition,
               Text255* CurrentLine, OutputSink* out) {
  const ListingTable& table = Listings().Of(recognition.VerbKind);
  const bool split = entry.SplitPos != 0;
  const std::size_t stem_kana = 2 * entry.Reading.size();
  std::string_view head = kExtended;
  bool coded_tail = false;
  // The name and its "." (a bare array: a text would be zeroed first).
  char named[kMaxLine + 1];
  if (split) {
    head = kPhraseExtra;
  } else if (recognition.PosNameCode != 0) {
    const std::string_view name = PosName(entry.PosText);
    std::memcpy(named, name.data(), name.size());
    std::memcpy(named + name.size(), kNameMark.data(), kNameMark.size());
    head = std::string_view(named, name.size() + kNameMark.size());
    coded_tail = true;
  }
  const std::string_view word = entry.Word;
  // Whatever any row adds, nothing may reach a cut; the general way gives
  // a cut entry its exact bytes.
  const bool fits =
      entry.Reading.size() + table.max_codes <= kMaxCodes &&
      (split || word.size() + table.max_surface <= kMaxWord) &&
      head.size() + table.max_tail <= kMaxLine &&
      stem_kana + table.max_kana + word.size() + table.max_surface +
              head.size() + table.max_tail + kLineMarks <=
          kMaxLine &&
      (!split || 2u * (entry.SplitPos - 1u) == stem_kana);
  if (!fits) {
    ListingSink listing(out);
    ExpandEntry(entry, recognition, true, CurrentLine, &listing);
    return;
  }
  const int kanji = (recognition.KanjiSurface && table.has_kanji) ? 1 : 0;
  // What every line of the entry shares, each with a chunk's slack.
  char before_kana[kMaxLine + kLineMarks + kCopyChunk];
  char before_surface[kMaxLine + kLineMarks + kCopyChunk];
  char before_tail[kMaxLine + kLineMarks + kCopyChunk];
  const std::string_view reading_head =
      Compose(before_kana, PutReadingText(entry.Reading, before_kana),
              {split ? kReadingSplit : std::string_view()});
  const std::string_view word_head =
      Compose(before_surface, 0,
              {kWordOpen, word, split ? kWordsSplit : std::string_view()});
  const std::string_view pos_head = Compose(before_tail, 0, {kWordClose, head});

  // Composed in the sink's own buffer when it lends one.
  constexpr std::size_t kEntryRoom =
      kMaxRows * (kMaxLine + kLineEnd.size()) + kCopyChunk;
  char own[kEntryRoom];
  char* const lent = out->Reserve(kEntryRoom);
  char* const buffer = lent != nullptr ? lent : own;
  assert(table.rows.size() <= kMaxRows);
  char* at = buffer;
  char* last = buffer;
  for (const ListingRow& row : table.rows) {
    last = at;
    Put(reading_head, &at);
    Put(row.kana, &at);
    Put(word_head, &at);
    Put(row.surface[kanji], &at);
    Put(pos_head, &at);
    Put(coded_tail ? row.coded : row.tagged, &at);
  }
  CurrentLine->assign(std::string_view(
      last, static_cast<std::size_t>(at - last) - kLineEnd.size()));
  const auto size = static_cast<std::size_t>(at - buffer);
  if (lent != nullptr) {
    out->Commit(size);
  } else {
    out->Write(std::string_view(buffer, size));
  }
}

}  // namespace moriven
