#include "text/reading_code.h"

#include <cstddef>

#include "text/dbcs.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

// The code table written as text, sixteen codes to a row, so the characters
// can be read off directly. The full-width space also fills the codes that
// have no character of their own (0x7F-0xA0, 0xFF).
constexpr int kRowCodes = 16;
constexpr std::string_view kTableRows[] = {
    /* 0x20 */ "　！”＃＄％＆’（）＊＋，－．／"_sj,
    /* 0x30 */ "０１２３４５６７８９：；＜＝＞？"_sj,
    /* 0x40 */ "＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"_sj,
    /* 0x50 */ "ＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿"_sj,
    /* 0x60 */ "‘ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏ"_sj,
    /* 0x70 */ "ｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣　"_sj,
    /* 0x80 */ "　　　　　　　　　　　　　　　　"_sj,
    /* 0x90 */ "　　　　　　　　　　　　　　　　"_sj,
    /* 0xA0 */ "　。「」、・ーぁあぃいぅうぇえぉ"_sj,
    /* 0xB0 */ "おかがきぎくぐけげこごさざしじす"_sj,
    /* 0xC0 */ "ずせぜそぞただちぢっつづてでとど"_sj,
    /* 0xD0 */ "なにぬねのはばぱひびぴふぶぷへべ"_sj,
    /* 0xE0 */ "ぺほぼぽまみむめもゃやゅゆょよら"_sj,
    /* 0xF0 */ "りるれろゎわゐゑをんヴヵヶ゛゜　"_sj,
};
static_assert(std::size(kTableRows) * kRowCodes == kReadingCodeCount);

constexpr std::uint8_t kHiraganaLead = 0x82;
constexpr std::uint8_t kKatakanaLead = 0x83;
constexpr std::uint8_t kHiraganaFirst = 0x9F;  // ぁ
constexpr std::uint8_t kHiraganaLast = 0xF1;   // ん
constexpr std::uint8_t kHiraganaBeforeGap =
    0xDD;  // み; ミ is 0x7E, 0x7F is skipped
constexpr int kKatakanaShiftLow = 0x5F;
constexpr int kKatakanaShiftHigh = 0x5E;
constexpr std::uint16_t kFullWidthSpace = 0x8140;
constexpr std::size_t kReadingTextBytes = 64;
constexpr std::uint8_t kSymbolLead = 0x81;

constexpr std::array<std::uint16_t, kReadingCodeCount> BuildTable() {
  std::array<std::uint16_t, kReadingCodeCount> table{};
  std::size_t code = 0;
  for (std::string_view row : kTableRows) {
    if (row.size() != 2 * kRowCodes)
      throw "a table row must hold 16 double-byte characters";
    for (std::size_t i = 0; i < row.size(); i += 2) {
      auto lead = static_cast<std::uint8_t>(row[i]);
      auto trail = static_cast<std::uint8_t>(row[i + 1]);
      table[code++] = static_cast<std::uint16_t>(lead << 8 | trail);
    }
  }
  return table;
}

constexpr auto kTable = BuildTable();
constexpr std::uint16_t EntryOf(int code) {
  return kTable[code - kFirstReadingCode];
}

// Every character of the table is in the rows of these three lead bytes.
constexpr std::uint8_t kFirstCodedLead = kSymbolLead;  // 0x81
constexpr std::size_t kCodedLeads = 3;                 // 0x81-0x83

// The code of each double-byte character with those leads, 0 for none;
// a character the table holds more than once (the full-width space) has
// its first code.
using CodesByChar = std::array<std::array<std::uint8_t, 256>, kCodedLeads>;
constexpr CodesByChar BuildCodesByChar() {
  CodesByChar codes{};
  for (int code = kFirstReadingCode + kReadingCodeCount - 1;
       code >= kFirstReadingCode; --code) {
    const std::uint16_t ch = EntryOf(code);
    const std::size_t row = (ch >> 8) - kFirstCodedLead;
    if (row >= kCodedLeads) throw "a table character outside the coded leads";
    codes[row][ch & 0xFF] = static_cast<std::uint8_t>(code);
  }
  return codes;
}

constexpr CodesByChar kCodesByChar = BuildCodesByChar();
static_assert(kCodesByChar[1][0x9F] == 0xA7);  // ぁ
static_assert(kCodesByChar[0][0x40] == 0x20);  // the space's first code

// One look-up a character: readings convert on every line of a word file.
std::uint8_t CodeOf(std::uint8_t lead, std::uint8_t trail) {
  const std::size_t row = static_cast<std::size_t>(lead - kFirstCodedLead);
  return row < kCodedLeads ? kCodesByChar[row][trail] : 0;
}

}  // namespace

const std::array<std::uint16_t, kReadingCodeCount> kReadingCodeTable = kTable;

std::uint8_t CharToCode(std::string_view ch) {
  // Every entry is a double-byte character, so nothing else has a code.
  if (ch.size() != 2) return 0;
  return CodeOf(static_cast<std::uint8_t>(ch[0]),
                static_cast<std::uint8_t>(ch[1]));
}

bool TextToReading(std::string_view text, ReadingCode* reading) {
  reading->clear();
  text = text.substr(0, kReadingTextBytes);
  // Every character with a code is double-byte: a text of odd length holds
  // a single-byte character or ends in a lead byte alone. In one of even
  // length each pair is taken as a character; the first that is not one
  // (a single-byte character comes first in it) has no code.
  if (text.size() % 2 != 0) return false;
  char codes[kReadingTextBytes / 2];
  const std::size_t count = text.size() / 2;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t code =
        CodeOf(static_cast<std::uint8_t>(text[2 * k]),
               static_cast<std::uint8_t>(text[2 * k + 1]));
    if (code == 0) return false;
    codes[k] = static_cast<char>(code);
  }
  reading->assign(std::string_view(codes, count));
  return true;
}

std::uint16_t ReadingCodeCharacter(std::uint8_t code) {
  // Codes below the table have no character; they read as a blank.
  return code < kFirstReadingCode ? kFullWidthSpace : EntryOf(code);
}

Text64 ReadingToText(const ReadingCode& reading) {
  Text64 out;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const std::uint16_t entry = ReadingCodeCharacter(reading[i]);
    out.push_back(static_cast<std::uint8_t>(entry >> 8));
    out.push_back(static_cast<std::uint8_t>(entry & 0xFF));
  }
  return out;
}

Text8 HiraganaToKatakana(std::string_view ch) {
  Text8 out(ch);
  if (ch.size() != 2 || static_cast<std::uint8_t>(ch[0]) != kHiraganaLead)
    return out;
  auto trail = static_cast<std::uint8_t>(ch[1]);
  if (trail < kHiraganaFirst || trail > kHiraganaLast) return out;
  int shift =
      trail <= kHiraganaBeforeGap ? kKatakanaShiftLow : kKatakanaShiftHigh;
  out.set(0, kKatakanaLead);
  out.set(1, static_cast<std::uint8_t>(trail - shift));
  return out;
}

Text255 TextToKatakana(std::string_view text) {
  Text255 out;
  for (std::size_t i = 0; i < text.size();) {
    bool pair =
        IsLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size();
    std::size_t len = pair ? 2 : 1;
    if (pair) {
      out.append(HiraganaToKatakana(text.substr(i, len)));
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace moriven
