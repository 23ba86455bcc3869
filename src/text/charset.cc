#include "text/charset.h"

#include <algorithm>
#include <string>

#include "text/dbcs.h"

namespace moriven {
namespace {

constexpr unsigned kMaxCodePoint = 0x10FFFF;
constexpr unsigned kSurrogateFirst = 0xD800;
constexpr unsigned kSurrogateLast = 0xDFFF;
constexpr unsigned char kFirstTrailByte = 0x40;  // of a double-byte character

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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

void Utf8Scan::Feed(std::string_view bytes) {
  // A lead byte's payload bits, and the least code point of a sequence of
  // its length (which rules out overlong forms).
  static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr unsigned kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  for (char ch : bytes) {
    if (!valid_) return;
    const auto b = static_cast<unsigned char>(ch);
    if (IsContinuation(b)) {
      if (pending_ == 0) {
        valid_ = false;
        return;
      }
      code_ = (code_ << 6) | (b & 0x3F);
      if (--pending_ == 0) {
        valid_ = code_ >= minimum_ && code_ <= kMaxCodePoint &&
                 (code_ < kSurrogateFirst || code_ > kSurrogateLast);
        multibyte_ = true;
      }
      continue;
    }
    const int length = Utf8SequenceLength(b);
    if (pending_ != 0 || length == 0) {
      valid_ = false;
      return;
    }
    pending_ = length - 1;
    code_ = b & kLeadMask[length];
    minimum_ = kMinimum[length];
  }
}

bool Utf8Scan::IsUtf8Text() const {
  return valid_ && pending_ == 0 && multibyte_;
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
      const auto expected = static_cast<std::size_t>(Utf8SequenceLength(byte(0)));
      while (length < expected && length < in.size() &&
             IsContinuation(byte(length))) {
        ++length;
      }
      return length;
    }
    case SourceKind::kShiftJis:
      // A lead byte takes its trail byte along, but never a control byte
      // such as a line end.
      return IsLeadByte(byte(0)) && in.size() >= 2 &&
                     byte(1) >= kFirstTrailByte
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
