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
constexpr std::uint8_t kHiraganaFirst = 0x9F;      // ぁ
constexpr std::uint8_t kHiraganaLast = 0xF1;       // ん
constexpr std::uint8_t kHiraganaBeforeGap = 0xDD;  // み; ミ is 0x7E, 0x7F is skipped
constexpr int kKatakanaShiftLow = 0x5F;
constexpr int kKatakanaShiftHigh = 0x5E;
constexpr std::uint16_t kFullWidthSpace = 0x8140;
constexpr std::size_t kReadingTextBytes = 64;
constexpr std::uint8_t kSymbolLead = 0x81;

constexpr std::array<std::uint16_t, kReadingCodeCount> BuildTable() {
  std::array<std::uint16_t, kReadingCodeCount> table{};
  std::size_t code = 0;
  for (std::string_view row : kTableRows) {
    if (row.size() != 2 * kRowCodes) throw "a table row must hold 16 double-byte characters";
    for (std::size_t i = 0; i < row.size(); i += 2) {
      auto lead = static_cast<std::uint8_t>(row[i]);
      auto trail = static_cast<std::uint8_t>(row[i + 1]);
      table[code++] = static_cast<std::uint16_t>(lead << 8 | trail);
    }
  }
  return table;
}

constexpr auto kTable = BuildTable();
constexpr std::uint16_t EntryOf(int code) { return kTable[code - kFirstReadingCode]; }
// Anchors of the arithmetic below.
static_assert(EntryOf(0xA7) == 0x829F && EntryOf(0xF9) == 0x82F1);  // ぁ, ん
static_assert(EntryOf(0x30) == 0x824F && EntryOf(0x5A) == 0x8279);  // ０, Ｚ
static_assert(EntryOf(0x61) == 0x8281 && EntryOf(0x7A) == 0x829A);  // ａ, ｚ


std::uint8_t SearchTable(std::uint16_t ch) {
  for (int i = 0; i < kReadingCodeCount; ++i) {
    if (kTable[i] == ch) return static_cast<std::uint8_t>(kFirstReadingCode + i);
  }
  return 0;
}

// The common classes by arithmetic; each gives the table's first match.
std::uint8_t CodeOf(std::uint8_t lead, std::uint8_t trail) {
  if (lead == kHiraganaLead) {
    if (trail >= 0x9F && trail <= 0xF1) return trail + 8;     // ぁ-ん
    if (trail >= 0x4F && trail <= 0x58) return trail - 0x1F;  // ０-９
    if (trail >= 0x60 && trail <= 0x79) return trail - 0x1F;  // Ａ-Ｚ
    if (trail >= 0x81 && trail <= 0x9A) return trail - 0x20;  // ａ-ｚ
  } else if (lead == kKatakanaLead) {
    switch (trail) {
      case 0x94: return 0xFA;  // ヴ
      case 0x95: return 0xFB;  // ヵ
      case 0x96: return 0xFC;  // ヶ
    }
  } else if (lead == kSymbolLead) {
    switch (trail) {
      case 0x5B: return 0xA6;  // ー
      case 0x42: return 0xA1;  // 。
      case 0x75: return 0xA2;  // 「
      case 0x76: return 0xA3;  // 」
      case 0x41: return 0xA4;  // 、
      case 0x45: return 0xA5;  // ・
      case 0x4A: return 0xFD;  // ゛
      case 0x4B: return 0xFE;  // ゜
    }
  }
  return SearchTable(static_cast<std::uint16_t>(lead << 8 | trail));
}

}  // namespace

const std::array<std::uint16_t, kReadingCodeCount> ReadingCodeTable = kTable;

std::uint8_t CharToCode(std::string_view ch) {
  // Every entry is a double-byte character, so nothing else has a code.
  if (ch.size() != 2) return 0;
  return CodeOf(static_cast<std::uint8_t>(ch[0]), static_cast<std::uint8_t>(ch[1]));
}

bool TextToReading(std::string_view text, ReadingCode* reading) {
  reading->clear();
  text = text.substr(0, kReadingTextBytes);
  // At most 32 codes: two bytes each, as the text was cut to 64 bytes.
  char codes[kReadingTextBytes];
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    // A single-byte character, or a lead byte with nothing after it, has
    // no code.
    if (!IsLeadByte(lead) || i + 1 == text.size()) return false;
    const std::uint8_t code = CodeOf(lead, static_cast<std::uint8_t>(text[i + 1]));
    if (code == 0) return false;
    codes[count++] = static_cast<char>(code);
  }
  reading->assign(std::string_view(codes, count));
  return true;
}

Text64 ReadingToText(const ReadingCode& reading) {
  Text64 out;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    int code = reading[i];
    // Codes below the table have no character; they read as a blank.
    std::uint16_t entry = code < kFirstReadingCode ? kFullWidthSpace : EntryOf(code);
    out.push_back(static_cast<std::uint8_t>(entry >> 8));
    out.push_back(static_cast<std::uint8_t>(entry & 0xFF));
  }
  return out;
}

Text8 HiraganaToKatakana(std::string_view ch) {
  Text8 out(ch);
  if (ch.size() != 2 || static_cast<std::uint8_t>(ch[0]) != kHiraganaLead) return out;
  auto trail = static_cast<std::uint8_t>(ch[1]);
  if (trail < kHiraganaFirst || trail > kHiraganaLast) return out;
  int shift = trail <= kHiraganaBeforeGap ? kKatakanaShiftLow : kKatakanaShiftHigh;
  out.set(0, kKatakanaLead);
  out.set(1, static_cast<std::uint8_t>(trail - shift));
  return out;
}

Text255 TextToKatakana(std::string_view text) {
  Text255 out;
  for (std::size_t i = 0; i < text.size();) {
    bool pair = IsLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size();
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
