// Reading code: a reading as one byte per reading character.
//
// Codes run from 0x20 to 0xFF; hiragana ぁ-ん are 0xA7-0xF9. A field holds
// at most 32 codes. Code 0 never stands in a reading; as the result of
// CharToCode it means the character has no code.
#ifndef MORIVEN_TEXT_READING_CODE_H_
#define MORIVEN_TEXT_READING_CODE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "text/bounded_text.h"

namespace moriven {

inline constexpr int kFirstReadingCode = 0x20;
inline constexpr int kReadingCodeCount = 224;  // 0x20..0xFF

// The double-byte character of each code from 0x20 on, lead byte high.
extern const std::array<std::uint16_t, kReadingCodeCount> kReadingCodeTable;

// Code of one character (one or two bytes); 0 when it has none.
std::uint8_t CharToCode(std::string_view ch);

// Converts the first 64 bytes of text; false when a character has no code
// (reading is then of no use).
bool TextToReading(std::string_view text, ReadingCode* reading);

// The double-byte character of one code, lead byte high; a code below the
// table reads as a full-width space.
std::uint16_t ReadingCodeCharacter(std::uint8_t code);

// The full-width text of a reading: two bytes a code.
Text64 ReadingToText(const ReadingCode& reading);

// One character, a hiragana replaced by its katakana.
Text8 HiraganaToKatakana(std::string_view ch);

// Every hiragana of text replaced by its katakana; cut at 255 bytes.
Text255 TextToKatakana(std::string_view text);

}  // namespace moriven

#endif  // MORIVEN_TEXT_READING_CODE_H_
