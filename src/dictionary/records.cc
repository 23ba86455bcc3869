#include "dictionary/records.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>

#include "dictionary/coding.h"
#include "text/dbcs.h"
#include "text/reading_code.h"

namespace moriven {

namespace {

constexpr std::uint8_t kQuote = 0x22;
// A 'Q' is counted with a following one-byte tag in this range.
constexpr std::uint8_t kQFollowFirst = 0x01;
constexpr std::uint8_t kQFollowLast = 0x3B;
// The tags in the 1-byte range that the format gives no length.
constexpr std::uint8_t kForeignTagFirst = 0x48;
constexpr std::uint8_t kForeignTagLast = 0x49;

std::uint8_t ByteAt(const BlockImage& block, std::size_t pos) {
  return pos < block.size() ? block[pos] : 0;
}

void PutByte(std::span<std::uint8_t> buffer, std::size_t pos, std::uint8_t b) {
  assert(pos < buffer.size());
  if (pos < buffer.size()) buffer[pos] = b;
}

// A 'Q' before the bytes next and after_next.
ItemMeasure MeasureQ(std::uint8_t next, std::uint8_t after_next) {
  if (next >= kQFollowFirst && next <= kQFollowLast) {
    return {2, ItemTag::kDefined};
  }
  if (next == kItemX) return {1 + kItemXSize, ItemTag::kDefined};
  if (next == kItemZ) {
    return {static_cast<std::uint16_t>(after_next + 1), ItemTag::kDefined};
  }
  return {1, ItemTag::kUndefined};
}

bool IsOneByteTag(std::uint8_t tag) {
  return (tag >= 0x01 && tag <= 0x3C) || (tag >= 0x41 && tag <= 0x47) ||
         (tag >= 0x4A && tag <= 0x4D);
}

// Walks the literal form of text: a double-byte character is its own unit,
// a one-byte character b is the unit 0x80 b. Calls run(piece) for each
// stretch of double-byte characters, which stands for itself, and
// unit(first, second) for each other unit. With collapse_quotes, a doubled
// quote is one unit. An incomplete character at the end is left out.
template <typename Run, typename Unit>
void ForEachLiteralPiece(std::string_view text, bool collapse_quotes, Run run,
                         Unit unit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run_start = i;
    while (i + 1 < text.size() &&
           IsLeadByte(static_cast<std::uint8_t>(text[i]))) {
      i += 2;
    }
    if (i != run_start) run(text.substr(run_start, i - run_start));
    if (i >= text.size()) return;
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (IsLeadByte(b)) return;  // the last byte, its trail byte missing
    if (collapse_quotes && b == kQuote && i + 1 < text.size() &&
        static_cast<std::uint8_t>(text[i + 1]) == kQuote) {
      unit(kSingleByteUnit, kQuote);
      i += 2;
    } else {
      unit(kSingleByteUnit, b);
      i += 1;
    }
  }
}

// Calls emit(first, second) for each unit of the literal form of text.
template <typename Emit>
void ForEachLiteralUnit(std::string_view text, bool collapse_quotes,
                        Emit emit) {
  ForEachLiteralPiece(
      text, collapse_quotes,
      [&](std::string_view piece) {
        for (std::size_t i = 0; i < piece.size(); i += 2) {
          emit(static_cast<std::uint8_t>(piece[i]),
               static_cast<std::uint8_t>(piece[i + 1]));
        }
      },
      emit);
}

}  // namespace

MarkerMatch MatchMarkers(const ReadingCode& reading, std::string_view word) {
  // The reading's text has two bytes a code, and so has its katakana.
  if (word.size() != 2 * reading.size()) return {};
  // Compared a character at a time: most written forms differ from both
  // texts at their first character.
  bool same = true;
  bool katakana = true;
  for (std::size_t i = 0; i < reading.size() && (same || katakana); ++i) {
    const std::uint16_t code_char = ReadingCodeCharacter(reading[i]);
    const char pair[] = {static_cast<char>(code_char >> 8),
                         static_cast<char>(code_char & 0xFF)};
    const std::string_view text(pair, sizeof pair);
    const std::string_view written = word.substr(2 * i, 2);
    same = same && text == written;
    katakana = katakana && HiraganaToKatakana(text).view() == written;
  }
  return {same, katakana};
}

Text64 WordTextOf(std::string_view word, const MarkerMatch& markers) {
  if (markers.reading_text || markers.katakana_text) {
    const char marker[] = {
        static_cast<char>(kMarkerLead),
        static_cast<char>(markers.reading_text ? kHiraganaMarker
                                               : kKatakanaMarker)};
    return Text64(std::string_view(marker, sizeof marker));
  }
  // Units are two bytes and the limit is even: a cut run keeps whole ones.
  static_assert(kMaxWordTextBytes % 2 == 0);
  static_assert(Text64::kCapacity >= kMaxWordTextBytes);
  Text64 text;
  ForEachLiteralPiece(
      word, /*collapse_quotes=*/true,
      [&](std::string_view piece) {
        text.append(piece.substr(0, kMaxWordTextBytes - text.size()));
      },
      [&](std::uint8_t first, std::uint8_t second) {
        if (text.size() + 2 > kMaxWordTextBytes) return;
        text.push_back(first);
        text.push_back(second);
      });
  return text;
}

void PackCodeTriple(std::span<std::uint8_t> buffer, std::uint16_t pos,
                    const CodeTriple& codes) {
  PutByte(buffer, pos, static_cast<std::uint8_t>(codes.pos_code % 256));
  PutByte(buffer, std::size_t{pos} + 1,
          static_cast<std::uint8_t>(codes.pos_code / 256 +
                                    16 * (codes.conn_code % 16)));
  PutByte(
      buffer, std::size_t{pos} + 2,
      static_cast<std::uint8_t>(codes.conn_code / 16 + 32 * codes.form_code));
}

CodeTriple UnpackCodeTriple(const std::uint8_t* bytes) {
  CodeTriple codes;
  codes.pos_code =
      static_cast<std::uint16_t>(bytes[0] | ((bytes[1] & 0x0F) << 8));
  codes.conn_code =
      static_cast<std::uint16_t>((bytes[1] >> 4) | ((bytes[2] & 0x1F) << 4));
  codes.form_code = static_cast<std::uint16_t>(bytes[2] >> 5);
  return codes;
}

namespace {

// The 'Z' item of a split form.
void EncodeSplitItem(std::span<std::uint8_t> buffer, const FormToStore& form,
                     std::uint16_t* pos) {
  const std::uint16_t start = *pos;
  std::size_t p = start;
  PutByte(buffer, p, kItemZ);
  PackCodeTriple(
      buffer, static_cast<std::uint16_t>(p + 2),
      {kSplitFirstPosCode, kSplitFirstConnCode, kSplitFirstFormCode});
  p += 2 + kCodeTripleSize;
  ForEachLiteralUnit(form.word2.view(), /*collapse_quotes=*/false,
                     [&](std::uint8_t first, std::uint8_t second) {
                       PutByte(buffer, p, first);
                       PutByte(buffer, p + 1, second);
                       p += 2;
                     });
  PutByte(buffer, p, static_cast<std::uint8_t>(form.split_pos - 1));
  p += 1;
  PackCodeTriple(buffer, static_cast<std::uint16_t>(p), form.codes);
  p += kCodeTripleSize;
  PutByte(buffer, std::size_t{start} + 1,
          static_cast<std::uint8_t>((p - start) % 256));
  *pos = static_cast<std::uint16_t>(p);
}

}  // namespace

std::optional<SplitItem> DecodeSplitItem(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != kItemZ) return std::nullopt;
  const std::uint16_t length = bytes[1];
  if (length < kItemZFixedSize || (length - kItemZFixedSize) % 2 != 0 ||
      length > bytes.size()) {
    return std::nullopt;
  }
  // Tag, count byte, the first part's triple, the units, SplitPos - 1 and
  // the form's triple: the byte table at the top of the header.
  const std::size_t units_at = 2 + kCodeTripleSize;
  const std::size_t split_at = length - 1 - kCodeTripleSize;
  SplitItem item;
  item.length = length;
  item.first_codes = UnpackCodeTriple(bytes.data() + 2);
  item.word2_units =
      std::string_view(reinterpret_cast<const char*>(bytes.data()) + units_at,
                       split_at - units_at);
  item.first_part_codes = bytes[split_at];
  item.codes = UnpackCodeTriple(bytes.data() + split_at + 1);
  return item;
}

void EncodeFormItem(std::span<std::uint8_t> buffer, const FormToStore& form,
                    std::uint16_t* pos) {
  if (form.split_pos != 0) {
    EncodeSplitItem(buffer, form, pos);
    return;
  }
  PutByte(buffer, *pos, kItemX);
  PackCodeTriple(buffer, static_cast<std::uint16_t>(*pos + 1), form.codes);
  *pos = static_cast<std::uint16_t>(*pos + kItemXSize);
}

ItemMeasure MeasureItem(const BlockImage& block, std::uint16_t pos) {
  const std::uint8_t tag = ByteAt(block, pos);
  // The tags this program writes first: every check and dump asks.
  switch (tag) {
    case kItemX:
    case kItemY:
      return {kItemXSize, ItemTag::kDefined};
    case kItemZ:
    case kItemBracket:
      return {ByteAt(block, std::size_t{pos} + 1), ItemTag::kDefined};
    case kItemR:
      return {2, ItemTag::kDefined};
    case kItemQ:
      return MeasureQ(ByteAt(block, std::size_t{pos} + 1),
                      ByteAt(block, std::size_t{pos} + 2));
    case kForeignTagFirst:
    case kForeignTagLast:
      return {1, ItemTag::kUndefined};
    default:
      if (IsOneByteTag(tag)) return {1, ItemTag::kDefined};
      return {0, ItemTag::kNone};
  }
}

Text64 DecodeWordText(std::string_view stored, std::string_view reading_text) {
  Text64 result;
  if (!stored.empty() && static_cast<std::uint8_t>(stored[0]) == kMarkerLead) {
    const bool hiragana =
        stored.size() > 1 &&
        static_cast<std::uint8_t>(stored[1]) == kHiraganaMarker;
    if (hiragana) {
      result.assign(reading_text);
    } else {
      result.assign(TextToKatakana(reading_text).view());
    }
    return result;
  }
  ForEachDecodedByte(stored, [&result](std::uint8_t b) {
    result.push_back(b);
    return true;
  });
  return result;
}

bool StoredTextMatches(std::string_view stored, std::string_view word,
                       const MarkerMatch& markers) {
  if (!stored.empty() && static_cast<std::uint8_t>(stored[0]) == kMarkerLead) {
    const bool hiragana =
        stored.size() > 1 &&
        static_cast<std::uint8_t>(stored[1]) == kHiraganaMarker;
    return hiragana ? markers.reading_text : markers.katakana_text;
  }
  // The bytes the decoder would have given so far; it keeps 64 of them.
  std::size_t decoded = 0;
  const auto next_is = [&](std::uint8_t b) {
    if (decoded == Text64::kCapacity) return true;
    if (decoded == word.size() ||
        static_cast<std::uint8_t>(word[decoded]) != b) {
      return false;
    }
    ++decoded;
    return true;
  };
  if (!ForEachDecodedByte(stored, next_is)) return false;
  return decoded == word.size();
}

std::uint8_t SharedPrefixLength(const ReadingCode& a, const ReadingCode& b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t n = 0;
  // Every new group and every moved one asks: eight codes at a time.
  while (n + 8 <= common) {
    const std::uint64_t differ =
        EightCodes(a.data() + n) ^ EightCodes(b.data() + n);
    if (differ != 0) {
      return static_cast<std::uint8_t>(n + std::countl_zero(differ) / 8);
    }
    n += 8;
  }
  while (n < common && a[n] == b[n]) ++n;
  return static_cast<std::uint8_t>(n);
}

}  // namespace moriven
