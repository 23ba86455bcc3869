#include "app/typed_kana.h"

#include <algorithm>
#include <cstring>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr char kTab = 0x09;

struct TypedKana {
  char32_t code;
  std::string_view stand_in;
};
constexpr TypedKana kTypedKana[] = {
    {0x3094, "ヴ"_sj}, {0x3095, "ヵ"_sj}, {0x3096, "ヶ"_sj}};
// The stand-in takes the place of the replacement, byte for byte.
constexpr std::string_view kReplacement = "〓"_sj;
static_assert(kReplacement.size() == 2);

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == 0x1A; }

// Whether a TAB stands between the last line stop before end and end, in
// text[from, end); line_has_tab when neither stands there. Shift_JIS trail
// bytes are never control bytes, so the walk back may start anywhere.
bool TabBefore(std::string_view text, std::size_t from, std::size_t end,
               bool line_has_tab) {
  // The nearest TAB or line stop before end decides, so a TAB on an earlier line does not count.
  for (std::size_t i = end; i > from; --i) {
    if (text[i - 1] == kTab) return true;
    if (IsLineStop(text[i - 1])) return false;
  }
  return line_has_tab;
}

}  // namespace

std::string_view TypedKanaStandIn(SourceKind kind, std::string_view source) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(source[i]));
  };
  // Stays 0, which matches no table entry, when the kind or the length does not fit.
  char32_t code = 0;
  if (kind == SourceKind::kUtf8 && source.size() == 3) {
    // For U+3094 the bytes E3 82 94 give 0x3000 | 0x80 | 0x14.
    code =
        ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  } else if (kind == SourceKind::kUtf16Le && source.size() == 2) {
    code = byte(0) | (byte(1) << 8);
  } else if (kind == SourceKind::kUtf16Be && source.size() == 2) {
    code = (byte(0) << 8) | byte(1);
  }
  for (const TypedKana& kana : kTypedKana) {
    if (kana.code == code) return kana.stand_in;
  }
  return {};
}

bool TakeTypedKana(SourceKind kind, std::string* converted, std::size_t from,
                   std::uint64_t begin,
                   std::vector<platform::Replacement>* replaced,
                   bool line_has_tab, std::string* first_taken) {
  // The view stays valid because bytes are overwritten in place and the string never changes size.
  const std::string_view text(*converted);
  std::size_t scanned = from;
  bool tab = line_has_tab;
  // The predicate keeps its place in scanned and tab, so the replacements must be in ascending
  // order of offset.
  const auto kept = std::remove_if(
      replaced->begin(), replaced->end(),
      [&](const platform::Replacement& replacement) {
        const std::string_view stand_in =
            TypedKanaStandIn(kind, replacement.source);
        if (stand_in.empty()) return false;
        // Stream offset to index: 1010 with begin at 1000 is 10.
        const auto at = static_cast<std::size_t>(replacement.offset - begin);
        tab = TabBefore(text, scanned, at, tab);
        scanned = at;
        if (tab || text.substr(at, kReplacement.size()) != kReplacement) {
          return false;
        }
        std::memcpy(converted->data() + at, stand_in.data(), stand_in.size());
        if (first_taken->empty()) *first_taken = replacement.source;
        return true;
      });
  replaced->erase(kept, replaced->end());
  // Covers the text after the last replacement, or the whole new text when there was none.
  return TabBefore(text, scanned, text.size(), tab);
}

}  // namespace moriven
