// The word file's encoding when neither a byte-order mark nor an option
// says it: of Shift_JIS, UTF-8 and EUC-JP, the one under which the word
// line parser accepts the most entry lines.
//
// The bytes are fed as they come. A line ends at a CR or an LF, nothing
// after a Ctrl-Z counts, and comments and empty lines count for none. A
// line is tried in an encoding only when it begins with what could be a
// reading there and a TAB: every character of a reading is double-byte in
// Shift_JIS and EUC-JP and of three bytes in UTF-8, so in text of another
// encoding the first byte or two tell.
// Tried, it is converted to Shift_JIS as the run would convert it and
// parsed. Once one encoding leads the count, a line that no other could
// read counts for it untried, so a file in one encoding costs the parse
// of about one line.
// A line of more than kLongestLine bytes counts for none: in every
// encoding it is cut at 255 bytes and no entry.
#ifndef MORIVEN_APP_ENCODING_GUESS_H_
#define MORIVEN_APP_ENCODING_GUESS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sink.h"
#include "platform/charset.h"
#include "platform/table_converter.h"
#include "text/charset.h"
#include "wordfile/word_entry.h"

namespace moriven {

class EncodingGuess {
 public:
  // In the order ties keep.
  enum Candidate { kShiftJis, kUtf8, kEucJp };
  static constexpr std::size_t kCandidates = 3;
  static constexpr std::size_t kLongestLine = 1024;

  EncodingGuess();
  EncodingGuess(const EncodingGuess&) = delete;
  EncodingGuess& operator=(const EncodingGuess&) = delete;

  // Takes the next bytes of the file; false once a Ctrl-Z ended it.
  bool Feed(std::string_view bytes);
  // Ends the file; a last line without line end counts when complete (a
  // line the first piece of a pipe cuts does not).
  void Finish(bool complete);

  // The encoding that read the most lines. Among those that read as many,
  // preferred when it is one of them, otherwise the first in the order of
  // Candidate.
  SourceKind Choice(SourceKind preferred) const;

  // Lines counted for c, and of them those tried.
  std::uint64_t count(Candidate c) const { return counts_[c]; }
  std::uint64_t tried(Candidate c) const { return tried_[c]; }

 private:
  // Reports of the parser, which nobody reads here.
  class Discard : public OutputSink {
   public:
    void Write(std::string_view /*bytes*/) override {}
  };

  // Adds piece to the line kept, up to kLongestLine bytes.
  void Keep(std::string_view piece);
  void CountLine(std::string_view line);
  // Whether c leads every other count.
  bool Leads(std::size_t c) const;
  // Whether line, converted from c, is accepted by the parser.
  bool Accepts(std::size_t c, std::string_view line);

  std::array<std::unique_ptr<platform::TableConverter>, kCandidates>
      converters_;  // none for Shift_JIS, or where the system lacks one
  std::array<std::uint64_t, kCandidates> produced_{};  // by each converter
  std::array<std::uint64_t, kCandidates> counts_{};
  std::array<std::uint64_t, kCandidates> tried_{};
  static constexpr std::size_t kNoLeader = kCandidates;
  std::size_t leader_ = kNoLeader;  // the one whose count leads all others
  std::string line_;      // a line fed so far, its first kLongestLine bytes
  bool carried_ = false;  // line_ holds the start of the line fed now
  bool line_long_ = false;
  bool ended_ = false;
  std::string converted_;
  std::vector<platform::Replacement> replaced_;
  std::string typed_kana_;
  WordEntry entry_;
  Discard discard_;
};

}  // namespace moriven

#endif  // MORIVEN_APP_ENCODING_GUESS_H_
