// The word file as the line reader sees it: Shift_JIS bytes.
//
// Read as found (InputEncoding::kAuto), a word file is UTF-8 when it begins
// with a UTF-8 byte-order mark, or when its bytes up to the first Ctrl-Z
// read as UTF-8 by the rule below; it is
// UTF-16 when it begins with a UTF-16 byte-order mark; any other file is
// Shift_JIS. A file in another charset than Shift_JIS, found or named, is
// converted to Shift_JIS (CP932) as it is read, its byte-order mark
// dropped, kana followed by a combining voiced or semi-voiced mark
// composed; a character that Shift_JIS cannot write, or bytes that are no
// character of the file's charset, become 〓 and mark their line as
// unconverted. A Shift_JIS file is passed on byte for byte.
//
// Without a byte-order mark a file is UTF-8 when its sequences of several
// bytes are all valid UTF-8 (one at least), or when at least 99 % of them
// and at least 8 are (Utf8Scan): an editor's stray byte leaves the file
// UTF-8, and the lines that hold such bytes are refused one by one.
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
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/table_converter.h"
#include "wordfile/line_reader.h"

namespace moriven {

class WordFileSource : public ByteSource {
 public:
  // Scans the file; a failed read throws the word file's run-time error.
  // file must outlive the source and be at its start.
  explicit WordFileSource(const platform::File* file,
                          InputEncoding encoding = InputEncoding::kAuto);

  // The file is read as UTF-8 (its reports and listing go out in UTF-8).
  bool utf8() const { return from_ == SourceKind::kUtf8 && converter_; }
  // A file found to be Shift_JIS whose first bytes read as valid EUC-JP
  // or UTF-16: that encoding (a hint for the person); kAuto otherwise.
  InputEncoding likely_encoding() const { return likely_; }

  std::size_t Read(char* buf, std::size_t n) override;
  std::optional<Unconverted> FirstUnconverted(std::uint64_t begin,
                                              std::uint64_t end) override;

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  // The charset the file is read in: the encoding given, or what its
  // first bytes (its byte-order mark) and the UTF-8 scan show.
  SourceKind Scan(InputEncoding encoding);
  // Whether the bytes up to the first Ctrl-Z of a regular file make a
  // UTF-8 word file; start is its first piece.
  bool ScanIsUtf8(std::string_view start);
  // Reads the first piece of a file that is not regular into held_; true
  // when that is all of it.
  bool ReadFirstPiece();
  // Whether the first piece in held_ makes a UTF-8 word file.
  bool FirstPieceIsUtf8(bool ended) const;
  // One positioned read, and one read at the file's position; a failure
  // throws the word file's run-time error.
  std::size_t ReadAt(std::uint64_t offset, char* buf, std::size_t n) const;
  std::size_t ReadNext(char* buf, std::size_t n) const;
  // The file's bytes in order, from held_ or the file.
  std::size_t ReadRaw(char* buf, std::size_t n);
  // Refills converted_; false at the end of the file.
  bool Convert();
  // Keeps of fresh_ (made in converted_ from index from on) the first
  // replacement of each line: only that one is ever asked about.
  void KeepFirstOfEachLine(std::size_t from);

  const platform::File* file_;
  std::string held_;  // a first piece read to decide; emptied once passed on
  std::size_t held_pos_ = 0;

  SourceKind from_ = SourceKind::kShiftJis;
  InputEncoding likely_ = InputEncoding::kAuto;
  std::unique_ptr<platform::TableConverter> converter_;  // not for Shift_JIS
  std::size_t bom_left_ = 0;  // bytes of the mark still to drop
  bool raw_ended_ = false;
  std::string converted_;
  std::size_t converted_pos_ = 0;
  std::uint64_t converted_begin_ = 0;  // stream offset of converted_[0]
  // The first 〓 of each line not yet asked about, ascending; fresh_ holds
  // those of the last conversion.
  std::deque<platform::Replacement> replaced_;
  std::vector<platform::Replacement> fresh_;
  bool line_ended_since_kept_ = true;  // a line end after replaced_.back()
};

}  // namespace moriven

#endif  // MORIVEN_APP_WORD_SOURCE_H_
