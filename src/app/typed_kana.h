// Kana that input methods type but Shift_JIS lacks: ゔ (U+3094, typed for
// "vu", and what う with a combining voiced mark composes to), ゕ and ゖ
// (U+3095, U+3096). In a reading they are taken as ヴ, ヵ and ヶ, which
// readings may hold; anywhere else they stay characters Shift_JIS cannot
// write, so the user's written form is never rewritten.
#ifndef MORIVEN_APP_TYPED_KANA_H_
#define MORIVEN_APP_TYPED_KANA_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "text/charset.h"

namespace moriven {

// The Shift_JIS character a reading takes for source, one character of a
// Unicode text (UTF-8 or UTF-16, as kind says) that a conversion refused;
// empty for any other.
std::string_view TypedKanaStandIn(SourceKind kind, std::string_view source);

// Shift_JIS text converted from kind: converted[from..] is new, made with
// the replacements *replaced (two-byte 〓s; offsets counted in the stream,
// where converted[0] stands at begin). Each typed kana among them that
// stands in a reading, before the first TAB of its line, gets its
// stand-in over its 〓 and leaves *replaced. line_has_tab tells whether
// the line converted[from] stands in had its TAB before from; the result
// tells the same of the line the text ends in. The source of the first
// kana taken goes to *first_taken when that is empty.
bool TakeTypedKana(SourceKind kind, std::string* converted, std::size_t from,
                   std::uint64_t begin,
                   std::vector<platform::Replacement>* replaced,
                   bool line_has_tab, std::string* first_taken);

}  // namespace moriven

#endif  // MORIVEN_APP_TYPED_KANA_H_
