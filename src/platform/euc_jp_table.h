// EUC-JP as the program converts it to Shift_JIS on every system.
//
// The C library (glibc's iconv) and Windows' code page 20932 read EUC-JP
// alike but for two stretches. The user-defined rows 0xF5-0xFE: the C
// library gives them no character, Windows its user-defined codes from
// 0xF0 0x40 on. The three-byte codes of JIS X 0212 (0x8F and two bytes):
// Windows refuses every one, the C library gives Shift_JIS codes to the
// 281 whose characters code page 932 holds (0x8F 0xA2 0xB7 as ～, 0x8F
// 0xA2 0xF1 as №, the kanji of the IBM extensions).
//
// This table holds the C library's answer wherever the two differ (found
// by converting every one-, two- and three-byte code on both); the Windows
// conversion asks it before it asks the system, so that a word file gives
// the same dictionary on both.
#ifndef MORIVEN_PLATFORM_EUC_JP_TABLE_H_
#define MORIVEN_PLATFORM_EUC_JP_TABLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace moriven::platform {

// The Shift_JIS bytes of the EUC-JP codes first to last (a code is the
// character's bytes in order, 0x8FA2B7): none when they have none.
struct EucJpEncoding {
  std::uint32_t first;
  std::uint32_t last;
  std::optional<std::string_view> bytes;
};

// Every entry, in the order of their codes.
std::span<const EucJpEncoding> EucJpEncodings();

// The entry for code; null when the systems agree on it.
const EucJpEncoding* FindEucJpEncoding(std::uint32_t code);

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_EUC_JP_TABLE_H_
