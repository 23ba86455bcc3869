// Character set conversion through the C library's iconv.
//
// The program's own text is Shift_JIS, converted as CP932 so that 0x5C
// stays a backslash and 0xA1-0xDF are the half-width katakana. A
// Converter turns text written in pieces: a character cut at the end of
// one piece is kept and finished by the next one. A character that the
// target cannot write, or that is no character of the source, becomes the
// converter's replacement.
#ifndef MORIVEN_TEXT_CHARSET_H_
#define MORIVEN_TEXT_CHARSET_H_

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/sink.h"

namespace moriven {

inline constexpr const char* kShiftJisCharset = "CP932";
inline constexpr const char* kUtf8Charset = "UTF-8";

// True for the names under which a locale's codeset is Shift_JIS (CP932,
// SJIS, Shift_JIS, Windows-31J, MS_Kanji), in any case and spelling of
// "-" and "_".
bool IsShiftJisName(std::string_view codeset);

// True for "UTF-8" in any case and spelling of "-" and "_".
bool IsUtf8Name(std::string_view codeset);

// The three bytes of a UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Length of the UTF-8 sequence that byte b begins: 1 for ASCII, 2 to 4 for
// a lead byte, 0 for a byte that begins none.
int Utf8SequenceLength(unsigned char b);

// Follows a byte stream piece by piece and tells whether it is UTF-8 text
// with at least one character of more than one byte.
class Utf8Scan {
 public:
  void Feed(std::string_view bytes);
  // True when every byte fed forms valid UTF-8 (no sequence left open)
  // and one sequence of two or more bytes was met.
  bool IsUtf8Text() const;
  bool valid() const { return valid_; }

 private:
  bool valid_ = true;
  bool multibyte_ = false;
  int pending_ = 0;       // continuation bytes still expected
  unsigned code_ = 0;     // code point being decoded
  unsigned minimum_ = 0;  // least code point for the sequence's length
};

class Converter {
 public:
  // Empty when iconv does not know one of the charsets.
  static std::unique_ptr<Converter> Open(const char* to, const char* from,
                                         std::string_view replacement);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends the conversion of in (after what an earlier call kept) to
  // *out; a character cut at the end of in is kept back. When replaced is
  // given, the offset of every replacement made is added to it, counted
  // in bytes from the first byte this converter ever produced.
  void Convert(std::string_view in, std::string* out,
               std::vector<std::uint64_t>* replaced = nullptr);
  // Ends the text: bytes kept back become one replacement.
  void Finish(std::string* out,
              std::vector<std::uint64_t>* replaced = nullptr);

 private:
  Converter(iconv_t cd, bool from_utf8, std::string_view replacement);
  // Bytes of an unconvertible character at the front of in.
  std::size_t SkipLength(std::string_view in) const;
  void Replace(std::string* out, std::vector<std::uint64_t>* replaced);

  iconv_t cd_;
  bool from_utf8_;
  std::string replacement_;
  std::string kept_;  // the cut character from the last piece
  std::uint64_t produced_ = 0;
};

// Converts every write from Shift_JIS and hands it on to a target sink; a
// progress line stays a progress line. Unconvertible characters show as
// "?".
class ConvertingSink : public OutputSink {
 public:
  // Empty when iconv cannot convert to charset. target must outlive the
  // sink.
  static std::unique_ptr<ConvertingSink> Open(const char* charset,
                                              OutputSink* target);

  void Write(std::string_view bytes) override;
  void WriteProgress(std::string_view line) override;
  void WritePath(std::string_view bytes) override;
  // Writes what is kept of a cut character, as a replacement.
  void Finish();

 private:
  ConvertingSink(std::unique_ptr<Converter> converter, OutputSink* target)
      : converter_(std::move(converter)), target_(target) {}

  std::unique_ptr<Converter> converter_;
  OutputSink* target_;
  std::string converted_;
};

}  // namespace moriven

#endif  // MORIVEN_TEXT_CHARSET_H_
