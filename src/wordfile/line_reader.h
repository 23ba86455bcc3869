// LineReader: the word file, line by line.
//
// A line ends at a CR (an LF right after it belongs to the line end) or at a
// bare LF. Ctrl-Z (0x1A) ends the file. A line longer than 255 bytes is cut
// and the rest of it skipped. A last line without line end is read.
#ifndef MORIVEN_WORDFILE_LINE_READER_H_
#define MORIVEN_WORDFILE_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "text/bounded_text.h"

namespace moriven {

// A character of the word file that could not be converted.
struct Unconverted {
  Text64 name;            // "U+20BB7", or its bytes ("0xFF") when it has none
  bool not_utf8 = false;  // in a UTF-8 file: bytes that are no UTF-8
};

// The word file's bytes in order. Read returns 0 at the end; a read error
// throws FatalError (a run-time error).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buf, std::size_t n) = 0;
  // The first byte in [begin, end), counted from the first byte Read ever
  // gave, that stands for a character of the file that could not be
  // converted; nothing when there is none. Asked about bytes already read,
  // in ascending ranges: a source may forget what lies before end.
  virtual std::optional<Unconverted> FirstUnconverted(std::uint64_t /*begin*/,
                                                      std::uint64_t /*end*/) {
    return std::nullopt;
  }
};

// Bytes held in memory; they must outlive the source.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* buf, std::size_t n) override;

 private:
  std::string_view bytes_;
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

  // Reads through source in pieces of buffer_size bytes (at least 1); source
  // must outlive the reader.
  explicit LineReader(ByteSource* source,
                      std::size_t buffer_size = kDefaultBufferSize);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // True when no further line can be read.
  bool AtEnd();
  // Reads the next line into line. REQUIRES: !AtEnd().
  void ReadLine(Text255* line);
  // The first character of the line last read that could not be converted
  // (see ByteSource::FirstUnconverted); nothing when there is none.
  const std::optional<Unconverted>& LineUnconverted() const {
    return unconverted_;
  }
  // The line last read, counted from 1 (empty and comment lines count).
  std::uint64_t line_number() const { return line_number_; }

 private:
  // Makes at least one unread byte available; false at the end of the
  // source.
  bool Fill();

  ByteSource* source_;
  // Left unset: only bytes a read put there are looked at.
  std::size_t buffer_size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;         // next unread byte in buffer_
  std::size_t size_ = 0;        // bytes held in buffer_
  bool ended_ = false;          // source exhausted or Ctrl-Z met
  std::uint64_t consumed_ = 0;  // stream offset of buffer_[0]
  std::optional<Unconverted> unconverted_;
  std::uint64_t line_number_ = 0;
};

}  // namespace moriven

#endif  // MORIVEN_WORDFILE_LINE_READER_H_
