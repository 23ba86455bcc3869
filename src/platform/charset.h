// Character set conversion through the system's own converter.
//
// The program's own text is Shift_JIS, converted as CP932 so that 0x5C
// stays a backslash and 0xA1-0xDF are the half-width katakana. A
// Converter turns text written in pieces: a character cut at the end of
// one piece is kept and finished by the next one. A character that the
// target cannot write, or that is no character of the source, becomes the
// converter's replacement.
//
// The charsets are named as text/charset.h names them; each system's
// implementation (charset_posix.cc, ...) maps them onto its own.
#ifndef MORIVEN_PLATFORM_CHARSET_H_
#define MORIVEN_PLATFORM_CHARSET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sink.h"
#include "text/charset.h"

namespace moriven::platform {

// One replacement a conversion made: where it stands in the output, and
// the source bytes it stands for.
struct Replacement {
  std::uint64_t offset;
  std::string source;
  bool operator==(const Replacement&) const = default;
};

class Converter {
 public:
  // Empty when the system does not know one of the charsets.
  static std::unique_ptr<Converter> Open(const char* to, const char* from,
                                         std::string_view replacement);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends the conversion of in (after what an earlier call kept) to
  // *out; a character cut at the end of in is kept back. When replaced is
  // given, every replacement made is added to it, its offset counted in
  // bytes from the first byte this converter ever produced.
  void Convert(std::string_view in, std::string* out,
               std::vector<Replacement>* replaced = nullptr);
  // Ends the text: bytes kept back become one replacement.
  void Finish(std::string* out, std::vector<Replacement>* replaced = nullptr);

 private:
  struct Handle;  // the system's conversion state
  // Each system's side: the handle's end, and its opening (null when the
  // system does not know one of the charsets).
  struct CloseHandle {
    void operator()(Handle* handle) const;
  };
  using HandlePtr = std::unique_ptr<Handle, CloseHandle>;
  static HandlePtr OpenHandle(const char* to, const char* from);
  Converter(HandlePtr handle, SourceKind from, std::string_view replacement);
  void Replace(std::string_view source, std::string* out,
               std::vector<Replacement>* replaced);

  HandlePtr handle_;
  SourceKind from_;
  std::string replacement_;
  std::string kept_;  // the cut character from the last piece
  std::uint64_t produced_ = 0;
};

class TableConverter;

// How a ConvertingSink ends its lines.
enum class LineEnds {
  kAsWritten,  // whatever is written (CR LF)
  kLf,         // LF: lines are composed with it (line_end()), for output
               // whose every line is written with WriteLine or WriteReport
  kCrLfToLf,   // LF: lines are composed with it, and each CR LF written
               // as bytes becomes LF too (messages hold CR LF of their own)
};

// Converts every write from Shift_JIS (through a TableConverter: a table
// built as characters are met) and hands it on to a target sink; a
// progress line stays a progress line, its bare CR kept. Unconvertible
// characters show as "?".
class ConvertingSink : public OutputSink,
                       private Recoding,
                       private ProgressLane {
 public:
  // Empty when the system cannot convert to charset. target must outlive
  // the sink.
  static std::unique_ptr<ConvertingSink> Open(
      const char* charset, OutputSink* target,
      LineEnds line_ends = LineEnds::kAsWritten);
  ~ConvertingSink() override;

  void Write(std::string_view bytes) override;
  void WriteProgress(std::string_view line) override;
  // The pieces converted once while they stay the same and the count
  // passed on, when the split is exact: no cut character waits, each piece
  // ends in ASCII and digits convert to themselves. Else as WriteProgress.
  void WriteCountedProgress(const ProgressLine& line) override;
  // The target's lane, while the last write was a counted line passed on
  // as its pieces without a CR that waited: anything written here since
  // closes it, for it may leave a CR or a cut character waiting.
  ProgressLane* progress_lane() override;
  void WritePath(std::string_view bytes) override;
  // Writes what is kept of a cut character, as a replacement.
  void Finish();
  // Offered for UTF-8 composed with LF, between whole characters.
  Recoding* recoding() override;

 private:
  void Recode(std::string_view text, std::string* out) override;
  std::size_t RecodeAt(std::string_view text, char* at) override;
  std::size_t growth() const override { return 3; }  // ｱ is 3 bytes
  OutputSink* target() override { return target_; }
  std::unique_ptr<RecodedCache>& cache() override { return cache_; }
  bool CountProgress(std::int64_t count) override;

  ConvertingSink(std::unique_ptr<TableConverter> converter, OutputSink* target,
                 LineEnds line_ends);
  // Hands converted_ on, with CR LF made LF for kCrLfToLf; a CR at the end
  // of a piece waits for the next one.
  void Emit();

  std::unique_ptr<TableConverter> converter_;
  OutputSink* target_;
  bool crlf_to_lf_;
  bool utf8_lf_;             // UTF-8 with lines composed with LF
  bool cr_pending_ = false;  // a CR ended the last write
  // A progress piece as last written and as converted.
  struct ConvertedPiece {
    std::string written;
    std::string converted;
  };
  std::string_view ConvertedOf(std::string_view piece, ConvertedPiece* cached);
  bool DigitsStayDigits();

  std::string converted_;
  std::unique_ptr<RecodedCache> cache_;
  ConvertedPiece before_, after_;
  std::string cr_and_before_;
  std::optional<bool> digits_stay_;
  bool lane_ready_ = false;  // the last write was a counted line, as is
  ProgressLane* target_lane_ = nullptr;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_CHARSET_H_
