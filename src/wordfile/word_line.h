// The word line parser and the entry loop.
//
// Line: reading, TAB, "word" (or "word"/"word2" for a split reading), ":",
// part-of-speech text. A refused line is reported on the output as the line
// followed by a message beginning with a blank.
#ifndef MORIVEN_WORDFILE_WORD_LINE_H_
#define MORIVEN_WORDFILE_WORD_LINE_H_

#include <cstdint>
#include <string_view>

#include "base/sink.h"
#include "text/bounded_text.h"
#include "wordfile/line_reader.h"
#include "wordfile/refusal.h"
#include "wordfile/word_entry.h"

namespace moriven {

// Second check of a parsed entry (the special-verb recognition, wired by the
// run); may change the entry in place. False refuses the line.
class EntryCheck {
 public:
  virtual ~EntryCheck() = default;
  // On false, *why (never null) gets the cause.
  virtual bool Accept(WordEntry* entry, RefusalReason* why) = 0;
};

// Told about every line the entry loop took as an entry, accepted or not
// (comments and empty lines are none).
class RefusalLog {
 public:
  virtual ~RefusalLog() = default;
  virtual void Accepted() {}
  // line_number counts every line of the file from 1; line is the line as
  // read, valid during the call.
  virtual void Refused(std::uint64_t line_number, std::string_view line,
                       const RefusalReason& why) = 0;
};

// Reads lines into line until one is parsed and accepted (true, entry
// filled) or the file ends (false). Refused lines are reported on out,
// and on log when it is given.
bool NextEntry(LineReader* reader, Text255* line, OutputSink* out,
               EntryCheck* check, WordEntry* entry, RefusalLog* log = nullptr);

// True when line is well formed; otherwise reports on out (except for a
// line without a TAB) and returns false, with the cause in *why when why
// is given.
bool ParseWordLine(std::string_view line, OutputSink* out, WordEntry* entry,
                   RefusalReason* why = nullptr);

}  // namespace moriven

#endif  // MORIVEN_WORDFILE_WORD_LINE_H_
