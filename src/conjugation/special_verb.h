// Special-verb recognition and the part-of-speech name tables.
#ifndef MORIVEN_CONJUGATION_SPECIAL_VERB_H_
#define MORIVEN_CONJUGATION_SPECIAL_VERB_H_

#include <cstdint>
#include <string_view>

#include "text/bounded_text.h"
#include "wordfile/word_entry.h"

namespace moriven {

enum VerbKind : std::uint8_t {
  VerbIku = 0,
  VerbYuku = 1,
  VerbKuru = 2,
  VerbSuru = 3,
};

// What a recognition found; the expansion of that entry reads it.
struct Recognition {
  moriven::VerbKind VerbKind = VerbIku;
  bool KanjiSurface = false;       // the verb is written 行く or 来る
  std::uint16_t PosNameCode = 0;   // name before "." of an unsplit entry
};

// True when entry ends in one of the special verbs; then the verb is cut
// off the entry (its stem, or first part, remains) and *result is set.
// On false the entry may be cut already and is of no use.
bool RecognizeSpecialVerb(WordEntry* entry, Recognition* result);

// Code of a part-of-speech name; 0 for a name not in the table.
std::uint16_t PosNameToCode(std::string_view name);

// Name of a conjugation form code 0..6; empty for any other.
std::string_view FormCodeName(std::uint16_t code);

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_SPECIAL_VERB_H_
