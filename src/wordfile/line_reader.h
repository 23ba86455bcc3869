// LineReader: the word file, line by line.
//
// A line ends at a CR (an LF right after it belongs to the line end) or at a
// bare LF. Ctrl-Z (0x1A) ends the file. A line longer than 255 bytes is cut
// and the rest of it skipped. A last line without line end is read.
#ifndef MORIVEN_WORDFILE_LINE_READER_H_
#define MORIVEN_WORDFILE_LINE_READER_H_

#include <cstddef>

#include "text/bounded_text.h"

namespace moriven {

// The word file's bytes in order. Read returns 0 at the end; a read error
// throws FatalError (a run-time error).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buf, std::size_t n) = 0;
};

class LineReader {
 public:
  explicit LineReader(ByteSource* source);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // True when no further line can be read.
  bool AtEnd();
  // Reads the next line into line. REQUIRES: !AtEnd().
  void ReadLine(Text255* line);

 private:
  ByteSource* source_;
  // implementation state (buffer, positions) is the reader's own
};

}  // namespace moriven

#endif  // MORIVEN_WORDFILE_LINE_READER_H_
