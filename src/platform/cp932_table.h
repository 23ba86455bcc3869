// Code page 932 as the program converts it on every system.
//
// Shift_JIS is converted as CP932, and the systems' converters disagree
// on a few characters. The C library's (glibc's iconv) takes both the JIS
// and the Windows form of some, since word files come from both worlds:
// 〜 U+301C and ～ U+FF5E both give 0x81 0x60, − U+2212 and － U+FF0D both
// 0x81 0x7C; it drops the Unicode tag characters; and it gives no
// character to the one-byte codes 0x80, 0xA0 and 0xFD-0xFF. Windows' code
// page 932 takes only its own forms and gives those one-byte codes
// characters of their own (U+0080, U+F8F0-U+F8F3).
//
// These tables hold the C library's answer wherever the two differ (found
// by converting every code point and every one- and two-byte code both
// ways); the Windows conversion asks them before it asks the system, so
// that a word file gives the same dictionary on both.
#ifndef MORIVEN_PLATFORM_CP932_TABLE_H_
#define MORIVEN_PLATFORM_CP932_TABLE_H_

#include <optional>
#include <span>
#include <string_view>

namespace moriven::platform {

// The Shift_JIS bytes of the code points first to last: none when they
// have none (refused); empty when they are dropped.
struct Cp932Encoding {
  char32_t first;
  char32_t last;
  std::optional<std::string_view> bytes;
};

// Every entry, in the order of their code points.
std::span<const Cp932Encoding> Cp932Encodings();

// The entry for code_point; null when the systems agree on it.
const Cp932Encoding* FindCp932Encoding(char32_t code_point);

// The one-byte codes that give no character (a Windows system may give
// them one).
std::span<const unsigned char> Cp932RefusedBytes();

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_CP932_TABLE_H_
