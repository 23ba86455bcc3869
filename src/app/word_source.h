// The word file as the line reader sees it: Shift_JIS bytes.
//
// Read as found (InputEncoding::kAuto), a word file is UTF-8 or UTF-16
// when it begins with that byte-order mark; otherwise it is the one of
// Shift_JIS, UTF-8 and EUC-JP under which the most entry lines parse
// (EncodingGuess), a tie going to what the share of its valid UTF-8
// sequences says (UTF-8 when all of them, one at least, or at least 99 %
// and at least 8 are valid; Shift_JIS otherwise), then to that order. A
// file in another charset than Shift_JIS, found or named, is converted to
// Shift_JIS (CP932) as it is read, its byte-order mark dropped, kana
// followed by a combining voiced or semi-voiced mark composed, and in a
// Unicode file ゔ ゕ ゖ in a reading taken as ヴ ヵ ヶ (typed_kana.h); a
// character that Shift_JIS cannot write, or bytes that are no character of
// the file's charset, become 〓 and mark their line as unconverted. A
// Shift_JIS file is passed on byte for byte.
//
// A regular file is decided from all of it before its first line, read
// by positioned reads for the guess; up to kHeldMost bytes, it is kept
// for the lines, each piece dropped once passed on. A larger file is read
// in pieces into one buffer and read again for the lines after its first
// piece, so that memory stays the same whatever its size (reading it
// again from the system's cache costs less than memory of its size). The
// share of valid UTF-8 sequences is counted only when it breaks a tie
// (reading a large file once more). Anything else (a pipe, a FIFO,
// a device) is decided from its first piece, up to 64 KiB or to the first
// Ctrl-Z, held in memory, and then streamed: a later line that is no valid
// UTF-8 counts as unconverted. Every read notices a pending ending signal
// (platform::Interrupted).
#ifndef MORIVEN_APP_WORD_SOURCE_H_
#define MORIVEN_APP_WORD_SOURCE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/encoding_guess.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/table_converter.h"
#include "wordfile/line_reader.h"

namespace moriven {

class WordFileSource : public ByteSource {
 public:
  // The largest regular file kept from the guess for the lines.
  static constexpr std::uint64_t kHeldMost = 1024 * 1024;

  // Scans the file; a failed read throws the word file's run-time error.
  // file must outlive the source and be at its start. held_most is for
  // tests: a file above it is read again, as a large one is.
  explicit WordFileSource(const platform::File* file,
                          InputEncoding encoding = InputEncoding::kAuto,
                          std::uint64_t held_most = kHeldMost);

  // The file is read as UTF-8 (its reports and listing go out in UTF-8).
  bool utf8() const { return from_ == SourceKind::kUtf8 && converter_; }
  // A file found to be Shift_JIS whose first bytes read as valid EUC-JP
  // or UTF-16: that encoding (a hint for the person); kAuto otherwise.
  InputEncoding likely_encoding() const { return likely_; }
  // The charset the file is read in, and whether it was guessed.
  SourceKind kind() const { return converter_ ? from_ : SourceKind::kShiftJis; }
  bool guessed() const { return guessed_; }
  // The first kana taken as typed in a reading (its source bytes, see
  // typed_kana.h); empty while none was.
  const std::string& first_typed_kana() const { return first_typed_kana_; }

  std::size_t Read(char* buf, std::size_t n) override;
  std::optional<Unconverted> FirstUnconverted(std::uint64_t begin,
                                              std::uint64_t end) override;

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  // A regular file's pieces read for the guess (kept for the lines when
  // the file is).
  static constexpr std::size_t kHeldPiece = 1024 * 1024;

  // The charset the file is read in: the encoding given, or what its
  // first bytes (its byte-order mark) and the UTF-8 scan show.
  SourceKind Scan(InputEncoding encoding);
  // The guess from all of a regular file (its first piece in held_), or
  // from the first piece of any other, in held_.
  SourceKind GuessOfRegularFile();
  // Whether a regular file reads as UTF-8 by the share of its valid
  // sequences: from its pieces in held_ when it was kept, else read again.
  bool ScanForUtf8(std::uint64_t file_size, bool kept);
  SourceKind GuessOfFirstPiece(bool ended);
  // The guess's choice; utf8_before says what the file read as by the
  // share of its valid UTF-8 sequences, which wins a tie.
  SourceKind Decide(const EncodingGuess& guess, bool utf8_before);
  // Reads the first piece of a file that is not regular into held_; true
  // when that is all of it.
  bool ReadFirstPiece();
  // Reads a regular file's next piece of up to size bytes at held_end_
  // into held_; false at the end of the file.
  bool HoldNextPiece(std::size_t size);
  // Whether the first piece in held_ makes a UTF-8 word file.
  bool FirstPieceIsUtf8(bool ended) const;
  // One positioned read, and one read at the file's position; a failure
  // throws the word file's run-time error.
  std::size_t ReadAt(std::uint64_t offset, char* buf, std::size_t n) const;
  std::size_t ReadNext(char* buf, std::size_t n) const;
  // The file's bytes in order, from held_ or the file (a regular one read
  // on from held_end_).
  std::size_t ReadRaw(char* buf, std::size_t n);
  // Refills converted_; false at the end of the file.
  bool Convert();
  // Takes the typed kana of fresh_ (made in converted_ from index from on)
  // in readings as their stand-ins (typed_kana.h).
  void TakeKana(std::size_t from);
  // Keeps of fresh_ (made in converted_ from index from on) the first
  // replacement of each line: only that one is ever asked about.
  void KeepFirstOfEachLine(std::size_t from);

  const platform::File* file_;
  std::uint64_t held_most_;
  // The first pieces read to decide, each dropped once passed on.
  std::deque<std::string> held_;
  std::size_t held_pos_ = 0;    // in held_.front()
  bool positioned_ = false;     // a regular file, read on by offset
  std::uint64_t held_end_ = 0;  // the file offset after what was held

  SourceKind from_ = SourceKind::kShiftJis;
  InputEncoding likely_ = InputEncoding::kAuto;
  bool guessed_ = false;
  std::array<std::uint64_t, EncodingGuess::kCandidates> guess_counts_{};
  std::string first_typed_kana_;
  bool line_has_tab_ = false;  // the last line converted so far had its TAB
  std::unique_ptr<platform::TableConverter> converter_;  // not for Shift_JIS
  std::size_t bom_left_ = 0;     // bytes of the mark still to drop
  std::unique_ptr<char[]> raw_;  // a piece read to be converted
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
