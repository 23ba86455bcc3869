// Why a line of the word file was refused, for the person who wrote it.
//
// The parser and the special-verb recognition say why beside their
// reports; the reports themselves are unchanged. detail holds what the
// cause names: the character, the part-of-speech text or name, the verb.
#ifndef MORIVEN_WORDFILE_REFUSAL_H_
#define MORIVEN_WORDFILE_REFUSAL_H_

#include <cstdint>

#include "text/bounded_text.h"

namespace moriven {

enum class Refusal : std::uint8_t {
  kNone = 0,
  // The line's syntax.
  kNoTab,             // no TAB after the reading
  kBlankForTab,       // a blank where the TAB belongs
  kWideSpaceForTab,   // a full-width space where the TAB belongs
  kSplitAtStart,      // the reading begins with "/"
  kSplitAtEnd,        // the reading ends with "/"
  kTwoSplits,         // a second "/" in the reading
  kReadingTooLong,    // count: its characters
  kReadingCharacter,  // detail: a character with no reading code
  kNoOpeningQuote,
  kNoClosingQuote,
  kEmptyWord,
  kWordTooLong,        // count: its characters
  kSecondWordUnsplit,  // a second word, the reading not split
  kNoSecondWord,       // a split reading with one word
  kThirdWord,
  kStrayQuote,  // a double quote after the word, before the ":"
  kNoColon,     // no ":" after the word
  // The special verb at the entry's end.
  kSplitWithoutPhrase,  // a split entry's text does not begin with 連語.
  kUnknownPosName,      // detail: the name before the "."
  kUnknownVerbName,     // detail: the verb's name as written
  kReadingNotVerb,      // detail: the verb named
  kWordNotVerb,         // detail: the verb named
  // The word file's encoding.
  kUnconvertible,  // detail: the character's name (U+20BB7)
  kNotUtf8,        // detail: bytes of a UTF-8 file that are no UTF-8 (0xFF)
};

struct RefusalReason {
  Refusal cause = Refusal::kNone;
  Text64 detail;
  int count = 0;
};

// True for the causes that a file in another encoding than the one read
// gives on most of its lines: readings and words of unknown characters.
inline bool IsTextCause(Refusal cause) {
  return cause == Refusal::kReadingCharacter ||
         cause == Refusal::kReadingNotVerb || cause == Refusal::kWordNotVerb ||
         cause == Refusal::kReadingTooLong || cause == Refusal::kNoTab ||
         cause == Refusal::kUnconvertible || cause == Refusal::kNotUtf8;
}

}  // namespace moriven

#endif  // MORIVEN_WORDFILE_REFUSAL_H_
