/*
 * Answers lookups from a constant table of code point ranges ordered by code point, and lists the
 * one-byte codes that are refused. A lookup has three outcomes: null for no entry, an entry
 * without bytes for a refusal, and an entry with empty bytes for a dropped character. The binary
 * search depends on the table's order, so new entries must go in at their sorted place.
 */
#include "platform/cp932_table.h"

#include <algorithm>
#include <array>

namespace moriven::platform {
namespace {

using namespace std::string_view_literals;

constexpr std::optional<std::string_view> kRefused = std::nullopt;

constexpr std::array<Cp932Encoding, 15> kEncodings{{
    {0x0080, 0x0080, kRefused},
    {0x00A2, 0x00A2, "\x81\x91"sv},  // ¢ as ￠
    {0x00A3, 0x00A3, "\x81\x92"sv},  // £ as ￡
    {0x00A5, 0x00A5, "\x5C"sv},      // ¥ as the JIS-Roman yen sign
    {0x00AC, 0x00AC, "\x81\xCA"sv},  // ¬ as ￢
    {0x2014, 0x2014, "\x81\x5C"sv},  // — as ―
    {0x2016, 0x2016, "\x81\x61"sv},  // ‖ as ∥
    {0x203E, 0x203E, "\x7E"sv},      // ‾ as the JIS-Roman overline
    {0x2212, 0x2212, "\x81\x7C"sv},  // − as －
    {0x301C, 0x301C, "\x81\x60"sv},  // 〜 as ～
    {0xF8F0, 0xF8F0, kRefused},
    {0xF8F1, 0xF8F1, kRefused},
    {0xF8F2, 0xF8F2, kRefused},
    {0xF8F3, 0xF8F3, kRefused},
    {0xE0000, 0xE007F, ""sv},  // the tag characters
}};

// The build fails when an entry ends before the one in front of it begins.
static_assert(std::is_sorted(kEncodings.begin(), kEncodings.end(),
                             [](const Cp932Encoding& a,
                                const Cp932Encoding& b) {
                               return a.last < b.first;
                             }));

constexpr std::array<unsigned char, 5> kRefusedBytes{0x80, 0xA0, 0xFD, 0xFE,
                                                     0xFF};

}  // namespace

std::span<const Cp932Encoding> Cp932Encodings() { return kEncodings; }

const Cp932Encoding* FindCp932Encoding(char32_t code_point) {
  if (code_point < kEncodings.front().first) return nullptr;  // ASCII
  // Finds the first range that does not end before the code point, though it may begin after it.
  // For 0xFF5E that is 0xE0000-0xE007F, so the test of first gives null.
  const auto found =
      std::lower_bound(kEncodings.begin(), kEncodings.end(), code_point,
                       [](const Cp932Encoding& entry, char32_t point) {
                         return entry.last < point;
                       });
  if (found == kEncodings.end() || code_point < found->first) return nullptr;
  return &*found;
}

std::span<const unsigned char> Cp932RefusedBytes() { return kRefusedBytes; }

}  // namespace moriven::platform
