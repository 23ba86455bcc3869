// Character set names and the byte rules of the charsets a word file may
// be written in. The conversion itself is the system's (platform/charset.h).
#ifndef MORIVEN_TEXT_CHARSET_H_
#define MORIVEN_TEXT_CHARSET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moriven {

inline constexpr const char* kShiftJisCharset = "CP932";
inline constexpr const char* kUtf8Charset = "UTF-8";
inline constexpr const char* kEucJpCharset = "EUC-JP";
inline constexpr const char* kUtf16LeCharset = "UTF-16LE";
inline constexpr const char* kUtf16BeCharset = "UTF-16BE";

// True for the names under which a locale's codeset is Shift_JIS (CP932,
// SJIS, Shift_JIS, Windows-31J, MS_Kanji), in any case and spelling of
// "-" and "_".
bool IsShiftJisName(std::string_view codeset);

// True for "UTF-8" in any case and spelling of "-" and "_".
bool IsUtf8Name(std::string_view codeset);

// The byte-order marks.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Length of the UTF-8 sequence that byte b begins: 1 for ASCII, 2 to 4 for
// a lead byte, 0 for a byte that begins none.
int Utf8SequenceLength(unsigned char b);

// The charset a word file is read in; kAuto tells it from its bytes.
enum class InputEncoding { kAuto, kShiftJis, kUtf8, kEucJp, kUtf16 };
// The charset text goes out in when asked for.
enum class OutputEncoding { kShiftJis, kUtf8 };

// The encoding a name given on the command line means ("auto",
// "shift_jis", "utf-8", "euc-jp", "utf-16", in any case and spelling of
// "-" and "_"; "sjis", "cp932" and "utf8" too); empty for any other.
std::optional<InputEncoding> InputEncodingNamed(std::string_view name);
// Only "shift_jis" and "utf-8" (and their spellings) for output.
std::optional<OutputEncoding> OutputEncodingNamed(std::string_view name);

// How a charset's characters are cut into bytes, for skipping one that
// does not convert.
enum class SourceKind { kShiftJis, kUtf8, kEucJp, kUtf16Le, kUtf16Be };

// The kind of a charset named as above (Shift_JIS for any other name).
SourceKind KindOfCharset(std::string_view name);

// Bytes of the character at the front of in (not empty) that a conversion
// refused, so that it is skipped as one: never more than in holds, and a
// line end is never taken along with it.
std::size_t RefusedCharLength(SourceKind kind, std::string_view in);

// The name of one character of the given charset for a message: "U+20BB7"
// for UTF-8 and UTF-16, its bytes ("0x8F 0xB0 0xA1") otherwise.
std::string CharacterName(SourceKind kind, std::string_view bytes);

// True when bytes (a sample from a file's start) are UTF-16 text in the
// given order (kUtf16Le or kUtf16Be): no unpaired surrogate, no U+0000,
// and a TAB among them, as every word line has one.
bool LooksLikeUtf16(std::string_view bytes, SourceKind order);

// A lead byte of three whose two continuation bytes may be any (E0 and
// ED narrow theirs): the sequence is a character whenever they follow.
inline bool IsPlainThreeByteLead(unsigned char b) {
  return b >= 0xE1 && b <= 0xEF && b != 0xED;
}

// True when both bytes are UTF-8 continuation bytes (10xxxxxx), tested at
// once.
inline bool IsContinuationPair(unsigned char first, unsigned char second) {
  return ((static_cast<unsigned>(first & 0xC0) << 2) | (second & 0xC0)) ==
         0x280;
}

// Follows a byte stream piece by piece and counts its sequences of more
// than one byte: the valid UTF-8 ones, and the others as a conversion from
// UTF-8 cuts them (a lead byte with the continuation bytes that follow it,
// or one stray byte).
class Utf8Scan {
 public:
  // Editors save text with a stray byte now and then (a comment pasted
  // from elsewhere): text is still UTF-8 when at least kMostlyPercent of
  // its sequences are valid and at least kMostlyCount are.
  static constexpr std::uint64_t kMostlyPercent = 99;
  static constexpr std::uint64_t kMostlyCount = 8;

  void Feed(std::string_view bytes);
  // True when the bytes fed are UTF-8 text: one valid sequence met and
  // none invalid (a sequence left open counts as invalid), or the share
  // and count above.
  bool IsUtf8Text() const;
  // True when no bytes_left further bytes could make the text UTF-8.
  bool CannotBecomeUtf8(std::uint64_t bytes_left) const;
  std::uint64_t valid_sequences() const { return valid_; }
  std::uint64_t invalid_sequences() const { return invalid_ + (pending_ != 0); }
  // Bytes taken sixteen at a time (ASCII and plain three-byte characters;
  // none where the build has no SSE2).
  std::uint64_t block_bytes() const { return block_bytes_; }

 private:
  std::uint64_t valid_ = 0;
  std::uint64_t invalid_ = 0;
  std::uint64_t block_bytes_ = 0;
  int pending_ = 0;       // continuation bytes still expected
  unsigned code_ = 0;     // code point being decoded
  unsigned minimum_ = 0;  // least code point for the sequence's length
};

// True when bytes are exactly one valid UTF-8 character.
bool IsUtf8Character(std::string_view bytes);

}  // namespace moriven

#endif  // MORIVEN_TEXT_CHARSET_H_
