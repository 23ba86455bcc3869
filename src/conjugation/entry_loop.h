// The loop over a word file's entries: every line read, parsed and its
// verb recognised, and each accepted entry handed on. The run, the tests
// that register word files and the fuzz targets all take it.
#ifndef MORIVEN_CONJUGATION_ENTRY_LOOP_H_
#define MORIVEN_CONJUGATION_ENTRY_LOOP_H_

#include "base/sink.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "text/bounded_text.h"
#include "wordfile/line_reader.h"
#include "wordfile/word_entry.h"
#include "wordfile/word_line.h"

namespace moriven {

// A check before each read that does nothing.
struct NoCheckBeforeRead {
  void operator()() const {}
};

// Until the file ends: before_read(), then the next accepted entry handed
// to each_entry(entry, recognition, &line), line holding the entry's line
// and lent for the forms' lines. Refused lines are reported on out and on
// log when it is given.
template <typename EachEntry, typename BeforeRead = NoCheckBeforeRead>
void ForEachEntry(LineReader* reader, OutputSink* out, RefusalLog* log,
                  EachEntry&& each_entry, BeforeRead&& before_read = {}) {
  SpecialVerbCheck check;
  Text255 line;
  WordEntry entry;
  while (!reader->AtEnd()) {
    before_read();
    if (NextEntry(reader, &line, out, &check, &entry, log)) {
      each_entry(entry, check.last(), &line);
    }
  }
}

// Every entry's forms of the normal mode handed to forms.
inline void ExpandWordFile(LineReader* reader, OutputSink* out,
                           FormSink* forms) {
  ForEachEntry(reader, out, nullptr,
               [forms](const WordEntry& entry, const Recognition& recognition,
                       Text255* line) {
                 ExpandEntry(entry, recognition, false, line, forms);
               });
}

}  // namespace moriven

#endif  // MORIVEN_CONJUGATION_ENTRY_LOOP_H_
