#include "text/dbcs.h"

#include <cstdlib>

namespace moriven {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";
constexpr char kPadChar = '0';
constexpr int kDefaultBase = 10;

std::uint8_t ByteAt(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

// Byte length of the character that begins at 0-based index i; 0 when it is
// an incomplete character (a lead byte with nothing after it).
std::size_t CharBytesAt(std::string_view text, std::size_t i) {
  if (!IsLeadByte(ByteAt(text, i))) return 1;
  return i + 1 < text.size() ? 2 : 0;
}

// Shared walk of CharPos and BytePos: the 1-based character and byte
// positions of the first match where a character begins.
struct MatchPos {
  int chars = 0;
  int bytes = 0;
};

MatchPos FindAtCharStart(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return {};
  std::size_t i = 0;
  int k = 1;
  const char first = pattern[0];
  while (i < text.size()) {
    // The first byte decides most places without a compare of the rest.
    if (text[i] == first && text.substr(i, pattern.size()) == pattern) {
      return {k, static_cast<int>(i + 1)};
    }
    i += IsLeadByte(ByteAt(text, i)) ? 2 : 1;
    ++k;
  }
  return {};
}

}  // namespace

int CharLength(std::string_view text) {
  int n = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    i += IsLeadByte(ByteAt(text, i)) ? 2 : 1;
    ++n;
  }
  // A lead byte in the last place began no character.
  return i > text.size() ? n - 1 : n;
}

int CharPos(std::string_view pattern, std::string_view text) {
  return FindAtCharStart(pattern, text).chars;
}

int BytePos(std::string_view pattern, std::string_view text) {
  return FindAtCharStart(pattern, text).bytes;
}

Text255 CharCopy(std::string_view text, int start, int count) {
  Text255 out;
  if (start < 1) start = 1;
  std::size_t i = 0;
  for (int skipped = 1; skipped < start && i < text.size(); ++skipped) {
    std::size_t len = CharBytesAt(text, i);
    if (len == 0) return out;
    i += len;
  }
  for (int copied = 0; copied < count && i < text.size(); ++copied) {
    std::size_t len = CharBytesAt(text, i);
    if (len == 0) break;
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

void CharDelete(Text255& text, int index, int count) {
  Text255 result = CharCopy(text, 1, index - 1);
  result.append(CharCopy(text, index + count, 255));
  text = result;
}

Text255 NumberToText(std::int32_t value, int width, int base) {
  if (base < 2 || base > static_cast<int>(kDigits.size())) base = kDefaultBase;
  // Widened so that the magnitude of any 32-bit value fits.
  std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(value));
  char digits[64];
  std::size_t n = 0;
  do {
    digits[n++] = kDigits[static_cast<std::size_t>(magnitude % base)];
    magnitude /= base;
  } while (magnitude != 0);

  const bool negative = value < 0;
  // Padding never pushes digits out of the 255 bytes.
  const int room = static_cast<int>(Text255::kCapacity) - (negative ? 1 : 0);
  if (width > room) width = room;

  Text255 out;
  if (negative) out.push_back('-');
  for (int pad = static_cast<int>(n); pad < width; ++pad)
    out.push_back(kPadChar);
  while (n > 0) out.push_back(static_cast<std::uint8_t>(digits[--n]));
  return out;
}

}  // namespace moriven
