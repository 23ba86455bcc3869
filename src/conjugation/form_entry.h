// FormEntry: one conjugated ending taken from a verb's table.
#ifndef MORIVEN_CONJUGATION_FORM_ENTRY_H_
#define MORIVEN_CONJUGATION_FORM_ENTRY_H_

#include <cstdint>

#include "text/bounded_text.h"

namespace moriven {

struct FormEntry {
  Text8 tag;            // conjugation class name; filled in the listing mode
  ReadingCode reading;  // the ending's reading; empty: the row gives no form
  Text64 surface;       // the ending's written form
  std::uint16_t pos_code = 0;  // part-of-speech code
  std::uint16_t conn_code = 0;
  std::uint16_t form_code = 0;  // 0..6, named by FormCodeName
};

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_FORM_ENTRY_H_
