// The listing mode ("/EXTRA"): every form of an entry as a word-file line
// on standard output.
#ifndef MORIVEN_CONJUGATION_LISTING_H_
#define MORIVEN_CONJUGATION_LISTING_H_

#include <string_view>

#include "base/sink.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "text/bounded_text.h"
#include "wordfile/word_entry.h"

namespace moriven {

// The listing as a FormSink: each form's line and a line end on out.
class ListingSink : public FormSink {
 public:
  explicit ListingSink(OutputSink* out) : out_(out) {}
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view line) override;

 private:
  OutputSink* out_;
};

// The listing of one entry, byte for byte what ExpandEntry in the listing
// mode hands a ListingSink on out, with each form's line composed straight
// into one buffer (the sink's own when it lends one). An entry whose
// reading, word, part-of-speech text or line any row could bring to its
// text's capacity goes the general way, through ExpandEntry. line ends as
// the last form's line. Returns true when the lines were composed directly.
bool ListEntry(const WordEntry& entry, const Recognition& recognition,
               Text255* line, OutputSink* out);

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_LISTING_H_
