// A Converter's conversion, a character at a time through a table.
//
// The text is cut into characters by the source charset's own byte rules;
// each distinct character goes to the system's converter once, by itself,
// and its answer is kept in a table that fills as characters are met. So a
// text costs the same whether its characters convert or not, and no call
// to the system is made per write. Bytes that form no character of the
// source are replaced without asking, cut as RefusedCharLength cuts them.
//
// With compose_kana (Unicode sources), a kana followed by U+3099 or U+309A
// (the combining voiced and semi-voiced marks, as macOS writes file text)
// is read as its precomposed character (NFC for kana); apart from that the
// output and the replacements are the Converter's own, byte for byte.
#ifndef MORIVEN_PLATFORM_TABLE_CONVERTER_H_
#define MORIVEN_PLATFORM_TABLE_CONVERTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "text/charset.h"

namespace moriven::platform {

class TableConverter {
 public:
  // Empty when the system does not know one of the charsets.
  static std::unique_ptr<TableConverter> Open(const char* to, const char* from,
                                              std::string_view replacement,
                                              bool compose_kana = false);
  TableConverter(const TableConverter&) = delete;
  TableConverter& operator=(const TableConverter&) = delete;

  // As Converter::Convert and Converter::Finish.
  void Convert(std::string_view in, std::string* out,
               std::vector<Replacement>* replaced = nullptr);
  void Finish(std::string* out, std::vector<Replacement>* replaced = nullptr);
  // in alone, as Convert and Finish would give it after a finished text.
  // REQUIRES: !holds_cut().
  void ConvertWhole(std::string_view in, std::string* out) {
    Run(in, true, out, nullptr);
  }
  // The same bytes written at at, which has room for them and 8 bytes
  // more; returns their count. REQUIRES: !holds_cut().
  std::size_t ConvertWholeAt(std::string_view in, char* at);

  // True when a character cut at the end of the last piece waits.
  bool holds_cut() const { return !kept_.empty(); }
  // Characters handed to the system's converter so far.
  std::uint64_t system_conversions() const { return system_conversions_; }
  // Input bytes taken by the tight loops for ASCII, Shift_JIS pairs and
  // three-byte UTF-8 characters, so far.
  std::uint64_t fast_bytes() const { return fast_bytes_; }

 private:
  // What the table knows of one character.
  // Eight bytes, copied whole: the converted bytes first.
  struct Entry {
    char bytes[6] = {};
    std::uint8_t size = 0;   // bytes of a converted character
    std::uint8_t state = 0;  // kUnknown, kConverted, kRefused or kAskAlways
  };
  static_assert(sizeof(Entry) == 8);
  static constexpr std::size_t kPageBits = 12;
  static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
  static constexpr std::size_t kKeyBits = 24;  // code points and EUC-JP bytes
  static constexpr std::size_t kMaxOut = sizeof(Entry::bytes);
  // Refused characters (most of Unicode, for Shift_JIS) cost a bit each.
  static constexpr std::size_t kBitPageBits = 15;
  static constexpr std::size_t kBitPageWords =
      (std::size_t{1} << kBitPageBits) / 64;

  TableConverter(std::unique_ptr<Converter> system, SourceKind from,
                 std::string_view replacement, bool compose_kana);
  // The table's entry for the character key, source its bytes; the system
  // is asked when the table has none.
  const Entry& Find(std::uint32_t key, std::string_view source);
  // The narrow table's value for a converted entry, 0 when it fits none.
  static std::uint16_t Narrow(const Entry& entry);
  // The system's answer for one character.
  Entry Ask(std::string_view bytes);
  // The system's answer for a character that fits no entry, appended.
  void AskAgain(std::string_view bytes, std::string* out,
                std::vector<Replacement>* replaced);
  // Writes the replacement for source at at (room for kMaxOut bytes),
  // which stands at offset in the output; returns the end.
  char* ReplaceAt(char* at, std::uint64_t offset, std::string_view source,
                  std::vector<Replacement>* replaced);
  // The converted Shift_JIS characters and ASCII at the front of in, by
  // the pair table, written at at; returns the bytes taken and moves *at
  // past what it wrote.
  std::size_t RunShiftJis(std::string_view in, char** at) const;
  // The same for UTF-8: ASCII, and characters of three bytes the narrow
  // table holds.
  std::size_t RunUtf8(std::string_view in, char** at) const;
  // Converts in to its end; a character cut there is kept unless final.
  void Run(std::string_view in, bool final, std::string* out,
           std::vector<Replacement>* replaced);

  std::unique_ptr<Converter> system_;
  SourceKind from_;
  std::string replacement_;
  bool compose_kana_;
  bool ascii_same_ = false;  // ASCII bytes convert to themselves
  // Entries are copied whole: room for the last one's tail.
  static constexpr std::size_t kRoomBlock = 4096;  // input bytes a block
  static constexpr std::size_t kRoomSize = kRoomBlock * kMaxOut + sizeof(Entry);
  std::unique_ptr<char[]> room_;
  std::vector<std::unique_ptr<Entry[]>> pages_;  // converted characters
  // From Shift_JIS whose ASCII stays ASCII: for every two bytes, what they
  // give (one double-byte character, two ASCII bytes or one ASCII byte),
  // size 0 when they are left to the general way. Four bytes an entry,
  // copied whole, keep the table small in the cache.
  struct Pair {
    char bytes[3] = {};
    std::uint8_t size = 0;
  };
  static_assert(sizeof(Pair) == 4);
  std::unique_ptr<Pair[]> pairs_;
  // From UTF-8 whose ASCII stays ASCII: for every code point below
  // 0x10000 converted to one or two bytes, those bytes, the first in the
  // high byte (a low byte of 0 when there is one); 0 while unknown. Two
  // bytes an entry keep the kanji close together in the cache.
  std::unique_ptr<std::uint16_t[]> narrow_;
  std::vector<std::unique_ptr<std::uint64_t[]>> refused_;
  std::string kept_;
  std::uint64_t produced_ = 0;
  std::uint64_t system_produced_ = 0;  // bytes the system's converter gave
  std::uint64_t system_conversions_ = 0;
  std::uint64_t fast_bytes_ = 0;
};

// The precomposed kana for base followed by the combining mark (U+3099 or
// U+309A); 0 when they do not compose.
char32_t ComposedKana(char32_t base, char32_t mark);

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_TABLE_CONVERTER_H_
