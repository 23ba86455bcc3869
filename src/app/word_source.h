// The word file as the line reader sees it: Shift_JIS bytes.
//
// A word file is UTF-8 when it begins with a byte-order mark, or when its
// bytes up to the first Ctrl-Z are valid UTF-8 holding at least one
// character of several bytes. Such a file is converted to Shift_JIS (CP932)
// as it is read, its byte-order mark dropped; a character that Shift_JIS
// cannot write becomes 〓 and marks its line as unconverted. Any other file
// is passed on byte for byte.
//
// A regular file is decided from all of it before its first line: it is
// scanned by positioned reads and then read from its start. Anything else
// (a pipe, a FIFO, a device) is decided from its first piece, up to 64 KiB
// or to the first Ctrl-Z, held in memory, and then streamed: a later line
// that is no valid UTF-8 counts as unconverted. Every read notices a
// pending ending signal (platform::Interrupted).
#ifndef MORIVEN_APP_WORD_SOURCE_H_
#define MORIVEN_APP_WORD_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/charset.h"
#include "wordfile/line_reader.h"

namespace moriven {

class WordFileSource : public ByteSource {
 public:
  // Scans the file; a failed read throws the word file's run-time error.
  // file must outlive the source and be at its start.
  explicit WordFileSource(const platform::File* file);

  bool utf8() const { return converter_ != nullptr; }

  std::size_t Read(char* buf, std::size_t n) override;
  bool HasUnconverted(std::uint64_t begin, std::uint64_t end) const override;

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  // Whether the bytes up to the first Ctrl-Z make a UTF-8 word file.
  bool ScanIsUtf8();
  // The same from the first piece of a file that is not regular, read
  // into held_.
  bool ScanFirstPiece();
  // The file's bytes in order, from held_ or the file.
  std::size_t ReadRaw(char* buf, std::size_t n);
  // Refills converted_; false at the end of the file.
  bool Convert();

  const platform::File* file_;
  std::string held_;  // a first piece read to decide; emptied once passed on
  std::size_t held_pos_ = 0;

  std::unique_ptr<platform::Converter> converter_;  // UTF-8 files only
  std::size_t bom_left_ = 0;              // bytes of the mark still to drop
  bool raw_ended_ = false;
  std::string converted_;
  std::size_t converted_pos_ = 0;
  std::vector<std::uint64_t> replaced_;  // offsets of each 〓, ascending
};

}  // namespace moriven

#endif  // MORIVEN_APP_WORD_SOURCE_H_
