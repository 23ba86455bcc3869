#include "text/charset.h"

#include <algorithm>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/dbcs.h"

namespace moriven {
namespace {

constexpr unsigned kMaxCodePoint = 0x10FFFF;
constexpr unsigned kSurrogateFirst = 0xD800;
constexpr unsigned kSurrogateLast = 0xDFFF;
constexpr unsigned char kFirstTrailByte = 0x40;  // of a double-byte character

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// True when the left bytes at p begin with a character of four bytes
// (U+10000-U+10FFFF: F0 takes 90-BF next, F4 80-8F).
bool IsFourByteCharacterAt(const unsigned char* p, std::size_t left) {
  if (left < 4 || p[0] < 0xF0 || p[0] > 0xF4 || !IsContinuation(p[1]) ||
      !IsContinuationPair(p[2], p[3])) {
    return false;
  }
  return (p[0] != 0xF0 || p[1] >= 0x90) && (p[0] != 0xF4 || p[1] < 0x90);
}

constexpr std::size_t kBlock = 16;

#if defined(__SSE2__)
// How far the kBlock bytes at p, which begin between sequences, are ASCII
// and plain three-byte characters (IsPlainThreeByteLead with two
// continuation bytes); a character the block's end cuts is left out.
// Returns the bytes taken and adds the characters among them to *valid;
// 0 when the block holds anything else.
std::size_t PlainBlock(const unsigned char* p, std::uint64_t* valid) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto at_least = [&](unsigned char low) {
    return _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(low)), bytes);
  };
  const auto at_most = [&](unsigned char high) {
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(high)), bytes);
  };
  const __m128i lead = _mm_andnot_si128(
      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xED))),
      _mm_and_si128(at_least(0xE1), at_most(0xEF)));
  const __m128i continuation = _mm_cmpeq_epi8(
      _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xC0))),
      _mm_set1_epi8(static_cast<char>(0x80)));
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
  const auto leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
  const auto trails = static_cast<unsigned>(_mm_movemask_epi8(continuation));
  const unsigned expected = (leads << 1) | (leads << 2);  // may pass bit 15
  constexpr unsigned kAll = (1u << kBlock) - 1;
  if (high != (leads | trails) || trails != (expected & kAll) ||
      (leads & expected) != 0) {
    return 0;
  }
  // The leads counted in the vector (a bit count is a call without
  // POPCNT); a lead in the last two bytes begins a character that ends
  // past the block, and is the only one there.
  const __m128i sums =
      _mm_sad_epu8(_mm_and_si128(lead, _mm_set1_epi8(1)), _mm_setzero_si128());
  const auto lead_count = static_cast<unsigned>(_mm_cvtsi128_si32(sums) +
                                                _mm_extract_epi16(sums, 4));
  const bool cut = (expected & ~kAll) != 0;
  *valid += lead_count - (cut ? 1 : 0);
  if (!cut) return kBlock;
  return (leads & (1u << 14)) != 0 ? 14 : 15;
}
#endif

// From pos on, between sequences: skips ASCII bytes and kana and kanji
// that need no further test (E1-EC or EE-EF and two continuation bytes:
// never overlong, never a surrogate), and characters of four bytes,
// counting all but ASCII in *valid.
// Returns where anything else begins, or size.
std::size_t SkipPlainCharacters(const unsigned char* data, std::size_t pos,
                                std::size_t size, std::uint64_t* valid,
                                std::uint64_t* block_bytes) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  // A block at a time while whole blocks are plain; a block's worth
  // byte-wise first and after a block that is not, so that text that
  // leaves this loop soon (Shift_JIS) is not slowed by block tests.
  std::size_t byte_wise_until = pos + kBlock;
#endif
  while (pos < size) {
#if defined(__SSE2__)
    if (pos >= byte_wise_until && size - pos >= kBlock) {
      const std::size_t taken = PlainBlock(data + pos, &count);
      if (taken != 0) {
        pos += taken;
        *block_bytes += taken;
        continue;
      }
      byte_wise_until = pos + kBlock;
    }
#endif
    const unsigned char b = data[pos];
    if (b < 0x80) {
      ++pos;
      continue;
    }
    if (IsPlainThreeByteLead(b) && size - pos >= 3 &&
        IsContinuationPair(data[pos + 1], data[pos + 2])) {
      ++count;
      pos += 3;
      continue;
    }
    if (!IsFourByteCharacterAt(data + pos, size - pos)) break;
    ++count;
    pos += 4;
  }
  *valid += count;
  return pos;
}

// Upper case without "-" and "_": "Shift_JIS" and "shift-jis" are one name.
std::string FoldedName(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    folded.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                          : c);
  }
  return folded;
}

}  // namespace

bool IsShiftJisName(std::string_view codeset) {
  const std::string folded = FoldedName(codeset);
  for (std::string_view name :
       {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "CSSHIFTJIS"}) {
    if (folded == name) return true;
  }
  return false;
}

bool IsUtf8Name(std::string_view codeset) {
  return FoldedName(codeset) == "UTF8";
}

int Utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

std::string CharacterName(SourceKind kind, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
  };
  unsigned code = 0;
  bool decoded = false;
  if (kind == SourceKind::kUtf8 && !bytes.empty()) {
    static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    const auto length = static_cast<std::size_t>(Utf8SequenceLength(byte(0)));
    decoded = length != 0 && length == bytes.size();
    if (decoded) code = byte(0) & kLeadMask[length];
    for (std::size_t i = 1; decoded && i < length; ++i) {
      code = (code << 6) | (byte(i) & 0x3F);
    }
  } else if (kind == SourceKind::kUtf16Le || kind == SourceKind::kUtf16Be) {
    const bool le = kind == SourceKind::kUtf16Le;
    const auto unit = [&](std::size_t i) {
      return le ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
    };
    if (bytes.size() == 2) {
      code = unit(0);
      decoded = true;
    } else if (bytes.size() == 4) {
      code = 0x10000 + ((unit(0) - 0xD800) << 10) + (unit(2) - 0xDC00);
      decoded = true;
    }
  }
  std::string name;
  if (decoded) {
    name = "U+";
    int digits = 4;
    while (digits < 8 && (code >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i)
      name.push_back(kHex[(code >> (4 * i)) & 0xF]);
    return name;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) name.push_back(' ');
    name += "0x";
    name.push_back(kHex[byte(i) >> 4]);
    name.push_back(kHex[byte(i) & 0xF]);
  }
  return name;
}

bool LooksLikeUtf16(std::string_view bytes, SourceKind order) {
  const bool le = order == SourceKind::kUtf16Le;
  bool tab = false;
  bool high_open = false;  // a high surrogate waits for its low one
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned unit = le ? first | (second << 8) : (first << 8) | second;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (unit == 0 || (low && !high_open) || (high_open && !low)) return false;
    high_open = high;
    tab = tab || unit == 0x0009;
  }
  return tab;
}

void Utf8Scan::Feed(std::string_view bytes) {
  // A lead byte's payload bits, and the least code point of a sequence of
  // its length (which rules out overlong forms).
  static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr unsigned kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t pos = 0; pos < size;) {
    if (pending_ == 0) {
      pos = SkipPlainCharacters(data, pos, size, &valid_, &block_bytes_);
      if (pos == size) break;
    }
    const unsigned char b = data[pos++];
    if (pending_ != 0) {
      if (IsContinuation(b)) {
        code_ = (code_ << 6) | (b & 0x3F);
        if (--pending_ == 0) {
          const bool valid =
              code_ >= minimum_ && code_ <= kMaxCodePoint &&
              (code_ < kSurrogateFirst || code_ > kSurrogateLast);
          ++(valid ? valid_ : invalid_);
        }
        continue;
      }
      ++invalid_;  // cut short; b begins anew
      pending_ = 0;
    }
    if (b < 0x80) continue;
    const int length = Utf8SequenceLength(b);
    if (length == 0) {
      ++invalid_;
      continue;
    }
    pending_ = length - 1;
    code_ = b & kLeadMask[length];
    minimum_ = kMinimum[length];
  }
}

bool Utf8Scan::IsUtf8Text() const {
  const std::uint64_t invalid = invalid_sequences();
  if (invalid == 0) return valid_ > 0;
  return valid_ >= kMostlyCount &&
         valid_ * 100 >= kMostlyPercent * (valid_ + invalid);
}

bool Utf8Scan::CannotBecomeUtf8(std::uint64_t bytes_left) const {
  // The most valid sequences there can be: one of two bytes for every two
  // left, and the one open now.
  const std::uint64_t most = valid_ + bytes_left / 2 + 1;
  return invalid_ != 0 &&
         most * (100 - kMostlyPercent) < kMostlyPercent * invalid_;
}

bool IsUtf8Character(std::string_view bytes) {
  if (bytes.empty() ||
      static_cast<std::size_t>(Utf8SequenceLength(
          static_cast<unsigned char>(bytes[0]))) != bytes.size()) {
    return false;
  }
  Utf8Scan scan;
  scan.Feed(bytes);
  return bytes.size() == 1 ||
         (scan.valid_sequences() == 1 && scan.invalid_sequences() == 0);
}

std::optional<InputEncoding> InputEncodingNamed(std::string_view name) {
  const std::string folded = FoldedName(name);
  if (folded == "AUTO") return InputEncoding::kAuto;
  if (IsShiftJisName(name)) return InputEncoding::kShiftJis;
  if (folded == "UTF8") return InputEncoding::kUtf8;
  if (folded == "EUCJP") return InputEncoding::kEucJp;
  if (folded == "UTF16") return InputEncoding::kUtf16;
  return std::nullopt;
}

std::optional<OutputEncoding> OutputEncodingNamed(std::string_view name) {
  if (IsShiftJisName(name)) return OutputEncoding::kShiftJis;
  if (IsUtf8Name(name)) return OutputEncoding::kUtf8;
  return std::nullopt;
}

SourceKind KindOfCharset(std::string_view name) {
  const std::string folded = FoldedName(name);
  if (folded == "UTF8") return SourceKind::kUtf8;
  if (folded == "EUCJP") return SourceKind::kEucJp;
  if (folded == "UTF16LE") return SourceKind::kUtf16Le;
  if (folded == "UTF16BE") return SourceKind::kUtf16Be;
  return SourceKind::kShiftJis;
}

std::size_t RefusedCharLength(SourceKind kind, std::string_view in) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(in[i]);
  };
  std::size_t length = 1;
  switch (kind) {
    case SourceKind::kUtf8: {
      const auto expected =
          static_cast<std::size_t>(Utf8SequenceLength(byte(0)));
      while (length < expected && length < in.size() &&
             IsContinuation(byte(length))) {
        ++length;
      }
      return length;
    }
    case SourceKind::kShiftJis:
      // A lead byte takes its trail byte along, but never a control byte
      // such as a line end.
      return IsLeadByte(byte(0)) && in.size() >= 2 && byte(1) >= kFirstTrailByte
                 ? 2
                 : 1;
    case SourceKind::kEucJp:
      // 0x8F begins three bytes, 0x8E and 0xA1-0xFE two; a trail byte is
      // 0xA1-0xFE.
      if (byte(0) == 0x8F) {
        length = 3;
      } else if (byte(0) == 0x8E || byte(0) >= 0xA1) {
        length = 2;
      }
      for (std::size_t i = 1; i < length; ++i) {
        if (i >= in.size() || byte(i) < 0xA1) return i;
      }
      return length;
    case SourceKind::kUtf16Le:
    case SourceKind::kUtf16Be:
      // One unit; a unit of a broken pair goes alone.
      return std::min<std::size_t>(2, in.size());
  }
  return length;
}

}  // namespace moriven
