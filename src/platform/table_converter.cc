#include "platform/table_converter.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "text/dbcs.h"

namespace moriven::platform {
namespace {

// kConverted and kRefused can be answered from memory. kAskAlways marks an answer that fits
// neither, so the system is asked again at each occurrence. kUnknown must be the state of an entry
// in a fresh page, because Find takes it to mean "not asked yet".
enum EntryState : std::uint8_t { kUnknown, kConverted, kRefused, kAskAlways };

// How the bytes at the front of a text stand as a character of the source.
enum class Cut : std::uint8_t {
  kWhole,  // a character: length bytes, its key
  kShort,  // a character the text ends inside
  kBad,    // no character: length bytes to replace as one
};

// For kShort and kBad the key is 0 and must not be looked up.
struct Piece {
  Cut cut;
  std::size_t length;
  std::uint32_t key;  // a code point, or the character's bytes in order
};

constexpr char32_t kVoicedMark = 0x3099;
constexpr char32_t kSemiVoicedMark = 0x309A;
// The kana a combining mark may follow (う to ヽ, hiragana and katakana).
constexpr char32_t kFirstComposingKana = 0x3046;
constexpr char32_t kLastComposingKana = 0x30FD;

// The four bytes at p, the first lowest.
std::uint32_t LittleEndianWord(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  } else {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
  }
}

bool IsCombiningMark(std::uint32_t code) {
  return code == kVoicedMark || code == kSemiVoicedMark;
}

bool MayCompose(std::uint32_t code) {
  return code - kFirstComposingKana <= kLastComposingKana - kFirstComposingKana;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Continuation bytes are counted before any is decoded, so a broken sequence costs only the bytes
// that belong to it: E3 81 41 is bad with length 2, and 41 is then read as a character. E3 81 at
// the end of the text is short instead, as the next call may complete it.
Piece CutUtf8(const unsigned char* p, std::size_t left) {
  static constexpr std::uint32_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto length = static_cast<std::size_t>(Utf8SequenceLength(p[0]));
  if (length == 0) return {Cut::kBad, 1, 0};
  std::size_t have = 1;
  while (have < length && have < left && IsContinuation(p[have])) ++have;
  if (have < length) {
    return {have == left ? Cut::kShort : Cut::kBad, have, 0};
  }
  std::uint32_t code = p[0] & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (p[i] & 0x3F);
  // Overlong forms, surrogates and codes past U+10FFFF are complete sequences but no characters,
  // so all their bytes are replaced as one: ED A0 80 gives D800 and is bad with length 3.
  const bool valid = code >= kMinimum[length] && code <= 0x10FFFF &&
                     (code < 0xD800 || code > 0xDFFF);
  return {valid ? Cut::kWhole : Cut::kBad, length, code};
}

// A high surrogate without its low one is bad for 2 bytes only, so the unit after it is cut
// afresh. D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7. An odd last byte, or a high
// surrogate with fewer than 4 bytes left, is short.
Piece CutUtf16(const unsigned char* p, std::size_t left, bool little) {
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    return little ? p[i] | (p[i + 1] << 8) : (p[i] << 8) | p[i + 1];
  };
  if (left < 2) return {Cut::kShort, left, 0};
  const std::uint32_t first = unit(0);
  if (first >= 0xDC00 && first <= 0xDFFF) return {Cut::kBad, 2, 0};
  if (first < 0xD800 || first > 0xDBFF) return {Cut::kWhole, 2, first};
  if (left < 4) return {Cut::kShort, left, 0};
  const std::uint32_t second = unit(2);
  if (second < 0xDC00 || second > 0xDFFF) return {Cut::kBad, 2, 0};
  return {Cut::kWhole, 4,
          0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)};
}

// 8F begins three bytes, 8E or A1 and above two, and any other byte stands alone. A trail byte
// below A1 is not consumed: the bytes before it are bad, and it begins the next piece, so a line
// end after a broken character survives.
Piece CutEucJp(const unsigned char* p, std::size_t left) {
  std::size_t length = 1;
  if (p[0] == 0x8F) {
    length = 3;
  } else if (p[0] == 0x8E || p[0] >= 0xA1) {
    length = 2;
  }
  std::uint32_t key = p[0];
  for (std::size_t i = 1; i < length; ++i) {
    if (i == left) return {Cut::kShort, i, 0};
    if (p[i] < 0xA1) return {Cut::kBad, i, 0};
    key = (key << 8) | p[i];
  }
  return {Cut::kWhole, length, key};
}

Piece CutShiftJis(const unsigned char* p, std::size_t left) {
  if (!IsLeadByte(p[0])) return {Cut::kWhole, 1, p[0]};
  if (left < 2) return {Cut::kShort, 1, 0};
  // A trail byte is never a control byte such as a line end.
  if (p[1] < 0x40) return {Cut::kBad, 1, 0};
  // The key of a two-byte character is also its index in pairs_, for example 95 5C gives 0x955C.
  return {Cut::kWhole, 2, (std::uint32_t{p[0]} << 8) | p[1]};
}

// left must be at least 1, since the first byte is read without a check for most charsets.
Piece CutChar(SourceKind kind, const unsigned char* p, std::size_t left) {
  switch (kind) {
    case SourceKind::kUtf8:
      return CutUtf8(p, left);
    case SourceKind::kUtf16Le:
      return CutUtf16(p, left, true);
    case SourceKind::kUtf16Be:
      return CutUtf16(p, left, false);
    case SourceKind::kEucJp:
      return CutEucJp(p, left);
    case SourceKind::kShiftJis:
      break;
  }
  return CutShiftJis(p, left);
}

bool IsUnicode(SourceKind kind) {
  return kind == SourceKind::kUtf8 || kind == SourceKind::kUtf16Le ||
         kind == SourceKind::kUtf16Be;
}

// code in the Unicode charset kind.
std::string EncodeUnicode(SourceKind kind, char32_t code) {
  // Right only for codes from 0x80 to 0xFFFF, as there is no one-byte or four-byte UTF-8 form and
  // no surrogate pair here. U+304C becomes E3 81 8C.
  std::string bytes;
  if (kind == SourceKind::kUtf8) {
    if (code < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
    } else {
      bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    return bytes;  // composed kana lie in U+3000-U+30FF
  }
  const bool little = kind == SourceKind::kUtf16Le;
  bytes.push_back(static_cast<char>(little ? code & 0xFF : code >> 8));
  bytes.push_back(static_cast<char>(little ? code >> 8 : code & 0xFF));
  return bytes;
}

}  // namespace

// Returns the single character for base followed by mark, or 0 when the two do not combine and
// must stay separate. The offsets are added to base, not to kana, so a katakana base gives a
// katakana result.
char32_t ComposedKana(char32_t base, char32_t mark) {
  if (mark != kVoicedMark && mark != kSemiVoicedMark) return 0;
  // The katakana stand 0x60 above their hiragana.
  const bool katakana = base >= 0x30A1 && base <= 0x30FE;
  const char32_t kana = katakana ? base - 0x60 : base;
  const bool ha_row = kana == 0x306F || kana == 0x3072 || kana == 0x3075 ||
                      kana == 0x3078 || kana == 0x307B;  // は ひ ふ へ ほ
  if (mark == kSemiVoicedMark) return ha_row ? base + 2 : 0;
  // From か to ち each plain kana has an odd code with its voiced form right after it: か 304B, が
  // 304C. The small っ at 3063 shifts this, so つ, て and と have even codes and are tested on their
  // own.
  const bool ka_to_chi = kana >= 0x304B && kana <= 0x3061 && kana % 2 == 1;
  const bool tsu_to_to = kana == 0x3064 || kana == 0x3066 || kana == 0x3068;
  if (ka_to_chi || tsu_to_to || ha_row) return base + 1;
  // U+3046 + 0x4E is U+3094, and the katakana U+30A6 gives U+30F4.
  if (kana == 0x3046) return base + 0x4E;              // う ウ
  if (kana == 0x309D) return base + 1;                 // ゝ ヽ
  if (katakana && base >= 0x30EF && base <= 0x30F2) {  // ワ ヰ ヱ ヲ
    return base + 8;
  }
  return 0;
}

std::unique_ptr<TableConverter> TableConverter::Open(
    const char* to, const char* from, std::string_view replacement,
    bool compose_kana) {
  // ReplaceAt writes the replacement into room_, which allows for no more than kMaxOut bytes a
  // character.
  assert(replacement.size() <= kMaxOut);
  auto system = Converter::Open(to, from, replacement);
  if (!system) return nullptr;
  return std::unique_ptr<TableConverter>(new TableConverter(
      std::move(system), KindOfCharset(from), replacement, compose_kana));
}

// Both tables start with empty page slots, and a page is allocated when a key in it is first
// answered. Kana are composed only for Unicode sources, because elsewhere a key is the character's
// bytes and not a code point.
TableConverter::TableConverter(std::unique_ptr<Converter> system,
                               SourceKind from, std::string_view replacement,
                               bool compose_kana)
    : system_(std::move(system)),
      from_(from),
      replacement_(replacement),
      compose_kana_(compose_kana && IsUnicode(from)),
      room_(std::make_unique_for_overwrite<char[]>(kRoomSize)),
      pages_(std::size_t{1} << (kKeyBits - kPageBits)),
      refused_(std::size_t{1} << (kKeyBits - kBitPageBits)) {
  // In UTF-16 a byte below 0x80 is only half a unit, so none of the byte-wise ASCII shortcuts
  // below may be set up.
  if (from_ == SourceKind::kUtf16Le || from_ == SourceKind::kUtf16Be) return;
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  std::string got;
  std::vector<Replacement> replaced;
  // All 128 ASCII bytes are tried at once; a single one that changes or is replaced rules out
  // copying ASCII unconverted.
  system_->Convert(ascii, &got, &replaced);
  system_->Finish(&got, &replaced);
  // The system converter's replacement offsets run on over its whole output, so the output of this
  // trial has to be counted too, or AskAgain would rebase wrongly.
  system_produced_ += got.size();
  ascii_same_ = got == ascii && replaced.empty();
  if (from_ == SourceKind::kUtf8 && ascii_same_) {
    // Indexed by code point; the zeros it starts with mean "not known here" and send RunUtf8 to
    // the general way.
    narrow_ = std::make_unique<std::uint16_t[]>(std::size_t{1} << 16);
  }
  if (from_ != SourceKind::kShiftJis || !ascii_same_) return;
  pairs_ = std::make_unique<Pair[]>(std::size_t{1} << 16);
  for (unsigned first = 0; first < 0x80; ++first) {
    for (unsigned second = 0; second < 0x100; ++second) {
      Pair& pair = pairs_[(first << 8) | second];
      pair.bytes[0] = static_cast<char>(first);
      pair.bytes[1] = static_cast<char>(second);
      // Two ASCII bytes are taken together. When second is 0x80 or above it may begin another
      // character, so only first is output: the pair 41 95 has size 1. Entries for double-byte
      // characters stay at size 0 until Run has met them.
      pair.size = second < 0x80 ? 2 : 1;
    }
  }
}

// Packs one or two output bytes into 16 bits, the first one high: 82 A0 becomes 0x82A0 and a lone
// 41 becomes 0x4100. As a low byte of 0 means "one byte" and the value 0 means "unknown", an
// answer with a zero byte, none, or more than two gives 0.
std::uint16_t TableConverter::Narrow(const Entry& entry) {
  const auto first = static_cast<unsigned char>(entry.bytes[0]);
  const auto second = static_cast<unsigned char>(entry.bytes[1]);
  if (first == 0 || entry.size == 0 || entry.size > 2) return 0;
  if (entry.size == 2 && second == 0) return 0;
  return static_cast<std::uint16_t>((first << 8) |
                                    (entry.size == 2 ? second : 0));
}

// source must be the bytes that key stands for, as they are what the system is asked about. A
// composed kana has the same key as its precomposed form, so both share one answer.
const TableConverter::Entry& TableConverter::Find(std::uint32_t key,
                                                  std::string_view source) {
  static constexpr Entry kRefusedEntry{{}, 0, kRefused};
  std::unique_ptr<Entry[]>& page = pages_[key >> kPageBits];
  if (page && page[key & (kPageSize - 1)].state != kUnknown) {
    return page[key & (kPageSize - 1)];
  }
  std::unique_ptr<std::uint64_t[]>& bits = refused_[key >> kBitPageBits];
  const std::uint32_t bit = key & ((1u << kBitPageBits) - 1);
  // Refused characters are held as one bit each, so that they need no page of entries. Bit 70 of a
  // page is bit 6 of word 1.
  if (bits && ((bits[bit / 64] >> (bit % 64)) & 1) != 0) return kRefusedEntry;
  const Entry entry = Ask(source);
  if (entry.state == kRefused) {
    if (!bits) bits = std::make_unique<std::uint64_t[]>(kBitPageWords);
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    return kRefusedEntry;
  }
  if (!page) page = std::make_unique<Entry[]>(kPageSize);
  return page[key & (kPageSize - 1)] = entry;
}

// Finish follows at once so that the system converter holds nothing over into the next question.
TableConverter::Entry TableConverter::Ask(std::string_view bytes) {
  Entry answer;
  Entry* entry = &answer;
  std::string got;
  std::vector<Replacement> replaced;
  system_->Convert(bytes, &got, &replaced);
  system_->Finish(&got, &replaced);
  system_produced_ += got.size();
  ++system_conversions_;
  if (replaced.empty() && got.size() <= kMaxOut) {
    entry->state = kConverted;
    entry->size = static_cast<std::uint8_t>(got.size());
    // Only a replacement of the whole character by exactly replacement_ counts as refused, because
    // ReplaceAt can reproduce just that. Output that is too long, or replaced in some other way,
    // becomes kAskAlways.
    std::memcpy(entry->bytes, got.data(), got.size());
  } else if (replaced.size() == 1 && replaced[0].source == bytes &&
             got == replacement_) {
    entry->state = kRefused;
  } else {
    entry->state = kAskAlways;
  }
  return answer;
}

// Appends straight to out, so the caller must first have emptied room_ into it and brought
// produced_ up to date.
void TableConverter::AskAgain(std::string_view bytes, std::string* out,
                              std::vector<Replacement>* replaced) {
  std::string got;
  std::vector<Replacement> made;
  const std::uint64_t base = system_produced_;
  system_->Convert(bytes, &got, &made);
  system_->Finish(&got, &made);
  system_produced_ += got.size();
  ++system_conversions_;
  if (replaced != nullptr) {
    for (Replacement& r : made) {
      // Moves the offset from the system converter's stream to this one: with base 200, r.offset
      // 203 and produced_ 50, the replacement is at 53.
      replaced->push_back({produced_ + (r.offset - base), std::move(r.source)});
    }
  }
  out->append(got);
  produced_ += got.size();
}

// offset is where the replacement begins in the whole output, not in the current block.
char* TableConverter::ReplaceAt(char* at, std::uint64_t offset,
                                std::string_view source,
                                std::vector<Replacement>* replaced) {
  if (replaced != nullptr) replaced->push_back({offset, std::string(source)});
  std::memcpy(at, replacement_.data(), replacement_.size());
  return at + replacement_.size();
}

std::size_t TableConverter::RunShiftJis(std::string_view in, char** at) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t size = in.size();
  const Pair* const pairs = pairs_.get();
  char* to = *at;
  std::size_t pos = 0;
  // One load for the two bytes at pos: one double-byte character, two
  // ASCII bytes, or one ASCII byte; nothing else is in the pair table.
  // The step is told by the bytes, not by the entry, so that the next
  // load need not wait for this one, and by a branch rather than
  // arithmetic, so that it need not wait for the bytes either: runs of
  // double-byte characters are the most of a text, and the branch is told
  // right.
  while (pos + 1 < size) {
    const unsigned char first = bytes[pos], second = bytes[pos + 1];
    const Pair& pair = pairs[(std::size_t{first} << 8) | second];
    if (pair.size == 0) break;
    std::memcpy(to, &pair, sizeof pair);
    to += pair.size;
    if (first >= 0x80) [[likely]] {
      pos += 2;
    } else {
      pos += second < 0x80 ? 2 : 1;
    }
  }
  if (pos + 1 == size && bytes[pos] < 0x80)
    *to++ = static_cast<char>(bytes[pos++]);
  *at = to;
  return pos;
}

std::size_t TableConverter::RunUtf8(std::string_view in, char** at) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t size = in.size();
  // Three-byte characters lie below 0x10000. The table holds none of the
  // code points that an overlong form or a surrogate would decode to (the
  // general way, which fills it, takes those for no character), so any
  // lead of three bytes is tried here.
  const std::uint16_t* const narrow = narrow_.get();
  const auto code_at = [&](std::size_t pos) {
    return ((bytes[pos] & 0x0Fu) << 12) | ((bytes[pos + 1] & 0x3Fu) << 6) |
           (bytes[pos + 2] & 0x3Fu);
  };
  char* to = *at;
  std::size_t pos = 0;
  // While four bytes are left, the three of a character are tested in one
  // word: a lead of three (1110xxxx) and two continuation bytes.
  while (size - pos >= 4) {
    const std::uint32_t word = LittleEndianWord(bytes + pos);
    if ((word & 0x80u) == 0) {
      if ((word & 0xFFu) == 0) break;  // NUL goes the general way
      *to++ = static_cast<char>(word & 0xFFu);
      ++pos;
      continue;
    }
    if ((word & 0xC0C0F0u) != 0x8080E0u) break;
    const std::uint32_t code = ((word & 0x0Fu) << 12) | ((word >> 2) & 0xFC0u) |
                               ((word >> 16) & 0x3Fu);
    const std::uint16_t converted = narrow[code];
    if (converted == 0) break;
    to[0] = static_cast<char>(converted >> 8);
    to[1] = static_cast<char>(converted & 0xFF);
    to += (converted & 0xFF) != 0 ? 2 : 1;
    pos += 3;
  }
  // The last bytes, each tested on its own.
  while (pos < size) {
    const unsigned char first = bytes[pos];
    if (first < 0x80) {
      if (first == 0) break;
      *to++ = static_cast<char>(first);
      ++pos;
      continue;
    }
    if ((first & 0xF0) != 0xE0 || size - pos < 3 ||
        !IsContinuationPair(bytes[pos + 1], bytes[pos + 2])) {
      break;
    }
    const std::uint16_t converted = narrow[code_at(pos)];
    if (converted == 0) break;
    to[0] = static_cast<char>(converted >> 8);
    to[1] = static_cast<char>(converted & 0xFF);
    to += (converted & 0xFF) != 0 ? 2 : 1;
    pos += 3;
  }
  // A kana that a combining mark may follow is handed back to the general
  // way when the loop stopped right after it: the mark (never in the
  // narrow table) or the text's end stopped it, or it may begin what did.
  // Most kana are followed by no mark, and nothing above waits to look.
  if (compose_kana_ && pos >= 3 && bytes[pos - 1] >= 0x80 &&
      MayCompose(code_at(pos - 3))) {
    pos -= 3;
    to -= (narrow[code_at(pos)] & 0xFF) != 0 ? 2 : 1;
  }
  *at = to;
  return pos;
}

void TableConverter::Run(std::string_view in, bool final, std::string* out,
                         std::vector<Replacement>* replaced) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t size = in.size();
  std::size_t pos = 0;
  // Converted characters are written in place into room_, a block of
  // input at a time (no character gives more than kMaxOut bytes), and then
  // appended to out. produced_ is brought up to date before anything else
  // appends to out.
  const auto open_room = [&] { return room_.get(); };
  // The stream offset of at.
  const auto offset = [&](const char* at) {
    return produced_ + static_cast<std::uint64_t>(at - room_.get());
  };
  const auto close_room = [&](const char* at) {
    const auto count = static_cast<std::size_t>(at - room_.get());
    out->append(room_.get(), count);
    produced_ += count;
  };
  while (pos < size) {
    const std::size_t block_end = std::min(size, pos + kRoomBlock);
    char* at = open_room();
    while (pos < block_end) {
      if (from_ == SourceKind::kUtf8 && ascii_same_) {
        const std::size_t taken = RunUtf8(in.substr(pos, block_end - pos), &at);
        fast_bytes_ += taken;
        pos += taken;
        if (pos >= block_end) break;
      } else if (pairs_) {
        // Most of the program's own output: a table load a character.
        const std::size_t taken =
            RunShiftJis(in.substr(pos, block_end - pos), &at);
        fast_bytes_ += taken;
        pos += taken;
        if (pos >= block_end) break;
      }
      const unsigned char first = bytes[pos];
      if (first < 0x80 && ascii_same_) {
        *at++ = static_cast<char>(first);
        ++pos;
        continue;
      }
      Piece piece = CutChar(from_, bytes + pos, size - pos);
      std::string composed;
      if (piece.cut == Cut::kWhole && compose_kana_ && MayCompose(piece.key)) {
        const std::size_t next = pos + piece.length;
        const Piece mark = next < size
                               ? CutChar(from_, bytes + next, size - next)
                               : Piece{Cut::kShort, 0, 0};
        if (mark.cut == Cut::kShort && !final) {
          piece.cut = Cut::kShort;  // its mark may begin the next piece
        } else if (mark.cut == Cut::kWhole) {
          if (const char32_t kana = ComposedKana(piece.key, mark.key)) {
            piece.length += mark.length;
            piece.key = kana;
            composed = EncodeUnicode(from_, kana);
          }
        }
      }
      const std::string_view source =
          composed.empty() ? std::string_view(in.data() + pos, piece.length)
                           : std::string_view(composed);
      if (piece.cut == Cut::kShort && !final) {
        close_room(at);
        kept_.assign(in.substr(pos));
        return;
      }
      if (piece.cut != Cut::kWhole) {
        // Bytes that form no character, or a character the text ends in.
        if (piece.cut == Cut::kShort) piece.length = size - pos;
        at = ReplaceAt(at, offset(at), in.substr(pos, piece.length), replaced);
        pos += piece.length;
        continue;
      }
      const Entry& entry = Find(piece.key, source);
      if (pairs_ && piece.length == 2 && entry.state == kConverted &&
          entry.size > 0 && entry.size <= sizeof(Pair::bytes)) {
        Pair& pair = pairs_[piece.key];  // the character's two bytes
        std::memcpy(pair.bytes, entry.bytes, entry.size);
        pair.size = entry.size;
      }
      // Composed kana are longer; a lone mark stays out, so that the
      // tight loop stops at every mark.
      if (narrow_ && piece.length == 3 && entry.state == kConverted &&
          !(compose_kana_ && IsCombiningMark(piece.key))) {
        narrow_[piece.key] = Narrow(entry);
      }
      if (entry.state == kConverted) {
        std::memcpy(at, &entry, sizeof entry);
        at += entry.size;
      } else if (entry.state == kRefused) {
        at = ReplaceAt(at, offset(at), source, replaced);
      } else {
        close_room(at);
        AskAgain(source, out, replaced);
        at = open_room();
      }
      pos += piece.length;
    }
    close_room(at);
  }
}

std::size_t TableConverter::ConvertWholeAt(std::string_view in, char* at) {
  char* to = at;
  std::size_t taken = 0;
  if (pairs_) {
    // The pair table writes four bytes a step, two of which may be spare.
    taken = RunShiftJis(in, &to);
    fast_bytes_ += taken;
    produced_ += static_cast<std::uint64_t>(to - at);
  }
  if (taken < in.size()) {
    std::string rest;  // the tight loop stops between characters
    Run(in.substr(taken), true, &rest, nullptr);
    std::memcpy(to, rest.data(), rest.size());
    to += rest.size();
  }
  return static_cast<std::size_t>(to - at);
}

void TableConverter::Convert(std::string_view in, std::string* out,
                             std::vector<Replacement>* replaced) {
  if (kept_.empty()) {
    Run(in, false, out, replaced);
    return;
  }
  // kept_ is emptied before Run, which may fill it again. With E3 81 kept and 82 arriving, the
  // joined text is the one character E3 81 82.
  std::string joined = std::exchange(kept_, {});
  joined.append(in);
  Run(joined, false, out, replaced);
}

// Converts a kept kana alone and replaces a cut-off character once: a kept E3 81 gives one
// replacement, not two. Nothing stays kept afterwards, but produced_ is not reset, so the offsets
// of further text run on.
void TableConverter::Finish(std::string* out,
                            std::vector<Replacement>* replaced) {
  if (kept_.empty()) return;
  const std::string kept = std::exchange(kept_, {});
  Run(kept, true, out, replaced);
}

}  // namespace moriven::platform
