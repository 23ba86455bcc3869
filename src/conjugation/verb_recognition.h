// Special-verb recognition and the part-of-speech name tables.
//
// Every entry ends in いく or ゆく (written 行く or in kana), くる (来る or
// kana) or する (kana only). Recognition cuts the verb off, leaving the stem
// (or, for a split entry, the first part) to which the tables' endings are
// appended.
#ifndef MORIVEN_CONJUGATION_VERB_RECOGNITION_H_
#define MORIVEN_CONJUGATION_VERB_RECOGNITION_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/bounded_text.h"
#include "wordfile/refusal.h"
#include "wordfile/word_entry.h"
#include "wordfile/word_line.h"

namespace moriven {

enum VerbKind : std::uint8_t {
  kVerbIku = 0,
  kVerbYuku = 1,
  kVerbKuru = 2,
  kVerbSuru = 3,
};

// What a recognition found; the expansion of that entry reads it.
struct Recognition {
  VerbKind verb_kind = kVerbIku;
  bool kanji_surface = false;       // the verb is written 行く or 来る
  std::uint16_t pos_name_code = 0;  // name before "." of an unsplit entry
};

// True when entry ends in one of the special verbs; then the verb is cut
// off the entry (its stem, or first part, remains) and *result is set.
// On false the entry may be cut already and is of no use, and *result is
// left alone.
//
// A split entry's second part must be exactly the verb's two codes; a
// longer one would leave a first part that is not everything but the verb.
// The cause of a refusal goes to *why when why is given.
bool RecognizeSpecialVerb(WordEntry* entry, Recognition* result,
                          RefusalReason* why = nullptr);

// Code of a part-of-speech name; 0 for a name not in the table.
std::uint16_t PosNameToCode(std::string_view name);

// Every part-of-speech name of the table, in its order.
std::vector<std::string_view> PosNames();

// Name of a conjugation form code 0..6; empty for any other.
std::string_view FormCodeName(std::uint16_t code);

// The recognition as the entry loop's second check: keeps what the entry
// accepted last was recognised as, for its expansion.
class SpecialVerbCheck : public EntryCheck {
 public:
  bool Accept(WordEntry* entry, RefusalReason* why) override {
    return RecognizeSpecialVerb(entry, &last_, why);
  }
  const Recognition& last() const { return last_; }

 private:
  Recognition last_;
};

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_VERB_RECOGNITION_H_
