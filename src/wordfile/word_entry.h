// WordEntry: one parsed word-file line, or one composed generated form.
#ifndef MORIVEN_WORDFILE_WORD_ENTRY_H_
#define MORIVEN_WORDFILE_WORD_ENTRY_H_

#include <cstdint>

#include "text/bounded_text.h"

namespace moriven {

struct WordEntry {
  ReadingCode reading;  // codes of the reading, without the "/" of a split
  Text64 word;          // first written form, as between its quotes
  Text64 word2;         // second written form; empty unless split
  Text255 pos_text;     // part-of-speech text: everything after the ":"
  // 0 when not split; otherwise the position in reading of the first code
  // after the split (the first part has split_pos - 1 codes).
  std::uint8_t split_pos = 0;
};

}  // namespace moriven

#endif  // MORIVEN_WORDFILE_WORD_ENTRY_H_
