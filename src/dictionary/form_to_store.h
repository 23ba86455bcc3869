// What the caller hands the dictionary for one form.
#ifndef MORIVEN_DICTIONARY_FORM_TO_STORE_H_
#define MORIVEN_DICTIONARY_FORM_TO_STORE_H_

#include <cstdint>

#include "text/bounded_text.h"

namespace moriven {

// The codes an item stores for a form, packed into 3 bytes: PosCode 12
// bits, ConnCode 9 bits, FormCode 3 bits.
struct CodeTriple {
  std::uint16_t pos_code = 0;  // part-of-speech code
  std::uint16_t conn_code = 0;
  std::uint16_t form_code = 0;
};

// What registration stores for one form.
struct FormToStore {
  ReadingCode reading;
  Text64 word;  // the written form, as the word file writes it
  CodeTriple codes;
  // A split form: the reading's first split_pos - 1 codes go with word,
  // the rest with word2. 0 when the form is not split.
  std::uint8_t split_pos = 0;
  Text64 word2;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_FORM_TO_STORE_H_
