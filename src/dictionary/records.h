// Word records: a word text followed by one or more items.
//
// Word text: 2-byte units, at most 64 bytes; a unit begins with a byte in
// 0x80-0x9F or 0xE0-0xFD.
//   0xFD 0x41          the written form is the reading's full-width text
//   0xFD 0x42          ... that text in katakana
//   literal            a double-byte character as itself; a one-byte
//                      character b as 0x80 b. The written form keeps the
//                      word file's doubled quote; the pair is stored as the
//                      one unit 0x80 0x22, which decodes to two quotes.
// Items, by tag byte:
//   0x01-0x3C, 0x41-0x47, 0x4A-0x4D   1 byte
//   'Q' 0x51   counts with the item after it
//   'R' 0x52   2 bytes
//   'X' 0x58   4 bytes: tag, code triple (PosCode, ConnCode, FormCode)
//   'Y' 0x59   4 bytes
//   'Z' 0x5A   split form; length in the byte after the tag:
//        0    1 0x5A
//        1    1 L = 9 + 2k, the whole item
//        2    3 code triple 48, 48, 0 (the first part)
//        5   2k second written form, one unit per character
//     5+2k    1 SplitPos - 1: the first part's reading codes
//     6+2k    3 code triple (PosCode, ConnCode, FormCode)
//   '[' 0x5B   length in the byte after the tag
// Code triple: A 12 bits, B 9 bits, C 3 bits:
//   byte 0 A bits 0-7; byte 1 A bits 8-11, B bits 0-3; byte 2 B bits 4-8,
//   C bits 0-2.
#ifndef MORIVEN_DICTIONARY_RECORDS_H_
#define MORIVEN_DICTIONARY_RECORDS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dictionary/form_to_store.h"
#include "dictionary/layout.h"
#include "text/bounded_text.h"
#include "text/dbcs.h"

namespace moriven {

inline constexpr std::uint8_t kItemQ = 0x51;
inline constexpr std::uint8_t kItemR = 0x52;
inline constexpr std::uint8_t kItemX = 0x58;
inline constexpr std::uint8_t kItemY = 0x59;
inline constexpr std::uint8_t kItemZ = 0x5A;
inline constexpr std::uint8_t kItemBracket = 0x5B;  // '['
inline constexpr std::uint16_t kCodeTripleSize = 3;
inline constexpr std::uint16_t kItemXSize = 1 + kCodeTripleSize;
// 'Z': tag, length, first part's triple, ..., first part's codes, triple.
inline constexpr std::uint16_t kItemZFixedSize =
    1 + 1 + kCodeTripleSize + 1 + kCodeTripleSize;
// The codes of a split form's first part.
inline constexpr std::uint16_t kSplitFirstPosCode = 48;
inline constexpr std::uint16_t kSplitFirstConnCode = 48;
inline constexpr std::uint16_t kSplitFirstFormCode = 0;
inline constexpr std::size_t kMaxWordTextBytes = 64;
// The largest item: a 'Z' item whose second written form is 64 one-byte
// characters, one unit each; its count byte must hold its length.
inline constexpr std::size_t kMaxItemBytes =
    kItemZFixedSize + 2 * Text64::kCapacity;
static_assert(kMaxItemBytes <= 0xFF);
// A reading's full-width text: two bytes a code.
static_assert(2 * kMaxReadingCodes <= Text64::kCapacity);
inline constexpr std::uint8_t kMarkerLead = 0xFD;
inline constexpr std::uint8_t kHiraganaMarker = 0x41;
inline constexpr std::uint8_t kKatakanaMarker = 0x42;
inline constexpr std::uint8_t kSingleByteUnit = 0x80;

// A word text unit begins with b (0x80-0x9F or 0xE0-0xFD).
inline bool IsWordTextUnitStart(std::uint8_t b) {
  return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFD);
}

// How a written form compares with the two texts a marker stands for:
// the full-width text of the reading, and that text in katakana.
struct MarkerMatch {
  bool reading_text = false;
  bool katakana_text = false;
};
MarkerMatch MatchMarkers(const ReadingCode& reading, std::string_view word);

// The word text of word: a marker when markers say it is one of their
// texts (the reading's text first), else the literal units, cut at 64
// bytes.
Text64 WordTextOf(std::string_view word, const MarkerMatch& markers);

// Writes the form's item ('X', or 'Z' for a split form) at *pos of buffer
// and moves *pos past it: at least 4 bytes. REQUIRES: room for the item
// (bytes that would fall beyond buffer are dropped).
void EncodeFormItem(std::span<std::uint8_t> buffer, const FormToStore& form,
                    std::uint16_t* pos);
void PackCodeTriple(std::span<std::uint8_t> buffer, std::uint16_t pos,
                    const CodeTriple& codes);
// The codes packed at bytes[0..2].
CodeTriple UnpackCodeTriple(const std::uint8_t* bytes);

// A stored 'Z' item, as EncodeFormItem writes it for a split form.
struct SplitItem {
  CodeTriple first_codes;  // the first part's: 48, 48, 0 when written here
  std::string_view word2_units;  // the second written form, 2 bytes a unit
  // The first part's reading codes: FormToStore::split_pos - 1.
  std::uint8_t first_part_codes = 0;
  CodeTriple codes;
  std::uint16_t length = 0;  // the whole item
};

// Decodes the 'Z' item at the start of bytes, which run at least to the
// item's end; nullopt when bytes hold no 'Z' tag, or its count byte is
// below the fixed size, leaves half a unit or reaches past bytes.
std::optional<SplitItem> DecodeSplitItem(std::span<const std::uint8_t> bytes);

// The one item-length rule. A 'Z' or '[' item has its count byte as it
// stands (maybe 0 or 1 in a damaged block); a 'Q' counts with the item
// after it when that is a 1-byte tag in 0x01-0x3B, an 'X' or a 'Z'. A tag
// the format gives no length (0x48, 0x49, a 'Q' before anything else) is
// one byte, not defined, which a strict reader takes as damage and the
// others step over; a byte that is no tag ends a record's items. Bytes
// beyond the image count as zero.
enum class ItemTag {
  kDefined,    // a tag the format gives a length
  kUndefined,  // a tag it does not: one byte
  kNone,       // no tag: a record's items end here
};
struct ItemMeasure {
  std::uint16_t length = 0;
  ItemTag tag = ItemTag::kDefined;
};
ItemMeasure MeasureItem(const BlockImage& block, std::uint16_t pos);

// The 2-byte units of a stored word text or of a split item's second
// written form, in order; a byte left over at the end is no unit.
class WordTextUnits {
 public:
  explicit WordTextUnits(std::string_view stored) : stored_(stored) {}

  bool Valid() const { return at_ + 1 < stored_.size(); }
  void Next() { at_ += 2; }
  // The unit's offset in the stored text, and its two bytes.
  std::size_t offset() const { return at_; }
  std::uint8_t first() const { return static_cast<std::uint8_t>(stored_[at_]); }
  std::uint8_t second() const {
    return static_cast<std::uint8_t>(stored_[at_ + 1]);
  }

 private:
  std::string_view stored_;
  std::size_t at_ = 0;
};

// Calls emit(b) for each byte of the written form that the literal units
// of stored stand for (a unit 0x80 0x22 gives the word file's two quotes),
// up to the first unit that is no literal one, while emit returns true.
// Returns false when emit stopped it.
template <typename Emit>
bool ForEachDecodedByte(std::string_view stored, Emit emit) {
  constexpr std::uint8_t kQuote = 0x22;
  for (WordTextUnits units(stored); units.Valid(); units.Next()) {
    const std::uint8_t first = units.first();
    const std::uint8_t second = units.second();
    if (first == kSingleByteUnit) {
      if (!emit(second)) return false;
      if (second == kQuote && !emit(kQuote)) return false;
    } else if (IsLeadByte(first)) {
      if (!emit(first) || !emit(second)) return false;
    } else {
      break;
    }
  }
  return true;
}

// The written form that a stored word text stands for; reading_text is the
// full-width text of the group's reading.
Text64 DecodeWordText(std::string_view stored, std::string_view reading_text);

// Whether DecodeWordText(stored, the reading's text) == word, where markers
// is MatchMarkers(the reading, word): the stored units are compared with
// word as they are decoded, up to the first byte that differs, and a
// marker is answered from markers without building its text.
bool StoredTextMatches(std::string_view stored, std::string_view word,
                       const MarkerMatch& markers);

// Leading codes a and b share; 0 when a is empty.
std::uint8_t SharedPrefixLength(const ReadingCode& a, const ReadingCode& b);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_RECORDS_H_
