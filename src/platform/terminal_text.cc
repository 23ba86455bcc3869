/*
 * Turns the bytes of the wrapped key source into one-byte keys by decoding one UTF-8 sequence per
 * round of a loop, going round again until a sequence maps to a key or the source gives none.
 */
#include "platform/terminal_text.h"

#include <utility>

#include "text/charset.h"

namespace moriven::platform {
namespace {

constexpr std::uint32_t kHalfWidthFirst = 0xFF61;  // ｡
constexpr std::uint32_t kHalfWidthLast = 0xFF9F;   // ﾟ
constexpr std::uint8_t kShiftJisHalfWidthFirst = 0xA1;
// The full-width forms of ASCII ("ｙ", "Ｎ"), which an input method types
// while it is on.
constexpr std::uint32_t kFullWidthFirst = 0xFF01;  // ！
constexpr std::uint32_t kFullWidthLast = 0xFF5E;   // ～
// 0xFEE0, so U+FF59 (ｙ) becomes 0x79, an ASCII y.
constexpr std::uint32_t kFullWidthOffset = 0xFF01 - 0x21;

}  // namespace

std::optional<std::uint8_t> Utf8Keys::WaitKey() {
  for (;;) {
    // The exchange empties next_, so a byte read ahead is used once, before the source is asked
    // again.
    std::optional<std::uint8_t> lead = std::exchange(next_, std::nullopt);
    if (!lead) lead = keys_->WaitKey();
    if (!lead) return std::nullopt;
    const int length = Utf8SequenceLength(*lead);
    if (length == 1) return lead;
    if (length == 0) continue;  // a stray byte
    static constexpr std::uint32_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    std::uint32_t code = *lead & kLeadMask[length];
    bool whole = true;
    for (int i = 1; i < length; ++i) {
      std::optional<std::uint8_t> b = keys_->WaitKey();
      if (!b) return std::nullopt;
      // After E3 81 41 the first two bytes are dropped and 41 is the key of the next round.
      if ((*b & 0xC0) != 0x80) {  // the sequence broke off: b begins anew
        next_ = b;
        whole = false;
        break;
      }
      code = (code << 6) | (*b & 0x3F);
    }
    // U+FF71 (ｱ) gives 0x10 + 0xA1 = 0xB1.
    if (whole && code >= kHalfWidthFirst && code <= kHalfWidthLast) {
      return static_cast<std::uint8_t>(code - kHalfWidthFirst +
                                       kShiftJisHalfWidthFirst);
    }
    if (whole && code >= kFullWidthFirst && code <= kFullWidthLast) {
      return static_cast<std::uint8_t>(code - kFullWidthOffset);
    }
  }
}

}  // namespace moriven::platform
