// The expansion driver: one recognised entry into all its forms.
#ifndef MORIVEN_CONJUGATION_EXPANSION_H_
#define MORIVEN_CONJUGATION_EXPANSION_H_

#include <string_view>

#include "conjugation/form_entry.h"
#include "conjugation/verb_recognition.h"
#include "text/bounded_text.h"
#include "wordfile/word_entry.h"

namespace moriven {

// Receives each generated form: the composed entry, the table's form (its
// pos_code already replaced by a part-of-speech name's code) and the form's
// word-file line, which reports quote.
class FormSink {
 public:
  virtual ~FormSink() = default;
  virtual void AcceptForm(const WordEntry& entry, const FormEntry& form,
                          std::string_view line) = 0;
};

// Walks every row of the verb's table; each row that gives a form sets
// line to the form's line and hands the form to sink, in row order.
// With listing_mode, the listing's rows and part-of-speech texts.
void ExpandEntry(WordEntry entry, const Recognition& recognition,
                 bool listing_mode, Text255* line, FormSink* sink);

// The number of forms the listing gives for an entry of the verb.
int ListingFormCount(VerbKind kind);

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_EXPANSION_H_
