// Double-byte text helpers: Shift_JIS text handled by characters.
//
// A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one
// character; every other byte is a character by itself. A lead byte in the
// last position (an incomplete character) is never counted or copied.
// Positions are 1-based; 0 means "not found".
#ifndef MORIVEN_TEXT_DBCS_H_
#define MORIVEN_TEXT_DBCS_H_

#include <cstdint>
#include <string_view>

#include "text/bounded_text.h"

namespace moriven {

constexpr bool IsLeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Number of characters in text.
int CharLength(std::string_view text);

// Character position (CharPos) or byte position (BytePos) of the first match
// of pattern where a character begins; 0 when there is none.
int CharPos(std::string_view pattern, std::string_view text);
int BytePos(std::string_view pattern, std::string_view text);

// At most count characters from the start-th on (start 0 counts as 1).
Text255 CharCopy(std::string_view text, int start, int count);

// Removes count characters from the index-th on.
// REQUIRES: 1 <= index and index + count <= 255.
void CharDelete(Text255& text, int index, int count);

// value in base (10 or 16, upper-case digits), padded with "0" on the left
// to width digits, "-" in front when negative.
Text255 NumberToText(std::int32_t value, int width, int base);

}  // namespace moriven

#endif  // MORIVEN_TEXT_DBCS_H_
