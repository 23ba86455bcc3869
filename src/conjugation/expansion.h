// The expansion driver: one recognised entry into all its forms.
#ifndef MORIVEN_CONJUGATION_EXPANSION_H_
#define MORIVEN_CONJUGATION_EXPANSION_H_

#include <string_view>

#include "conjugation/form_entry.h"
#include "conjugation/verb_recognition.h"
#include "text/bounded_text.h"
#include "text/sink.h"
#include "wordfile/word_entry.h"

namespace moriven {

// Receives each generated form: the composed entry, the table's form (its
// PosCode already replaced by a part-of-speech name's code) and the form's
// word-file line, which reports quote.
class FormSink {
 public:
  virtual ~FormSink() = default;
  virtual void AcceptForm(const WordEntry& entry, const FormEntry& form,
                          std::string_view CurrentLine) = 0;
};

// The listing mode's sink: each form's line and a line end on out.
class ListingSink : public FormSink {
 public:
  explicit ListingSink(OutputSink* out) : out_(out) {}
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view CurrentLine) override;

 private:
  OutputSink* out_;
};

// Walks every row of the verb's table; each row that gives a form sets
// CurrentLine to the form's line and hands the form to sink, in row order.
void ExpandEntry(WordEntry entry, const Recognition& recognition,
                 bool ExtraMode, Text255* CurrentLine, FormSink* sink);

// The listing of one entry, byte for byte what ExpandEntry in the listing
// mode hands a ListingSink on out, with each form's line composed straight
// into one buffer. An entry that any 32-code, 64-byte or 255-byte cut could
// touch goes the general way. CurrentLine ends as the last form's line.
void ListEntry(const WordEntry& entry, const Recognition& recognition,
               Text255* CurrentLine, OutputSink* out);

// The number of forms the listing gives for an entry of the verb.
int ListingFormCount(VerbKind kind);

// The word-file line of entry, cut to 255 bytes.
Text255 EntryLineText(const WordEntry& entry);

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_EXPANSION_H_
