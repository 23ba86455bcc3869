// One CP932 on every system: the characters where the systems' own
// converters disagree convert as the table says, on Linux (where the C
// library gives these answers itself) and on Windows (where the table
// stands in front of the system), and no character converts by best fit.
#include "platform/cp932_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/charset.h"
#include "text/sjis_literal.h"

namespace moriven::platform {
namespace {

// The UTF-8 of one code point.
std::string Utf8Of(char32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    bytes.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
  return bytes;
}

// UTF-8 text in Shift_JIS, a character without a code as "〓".
std::string ShiftJisOf(const std::string& utf8) {
  auto converter = Converter::Open(kShiftJisCharset, kUtf8Charset, "〓"_sj);
  std::string out;
  converter->Convert(utf8, &out);
  converter->Finish(&out);
  return out;
}

// Shift_JIS text in UTF-8, a byte that begins no character as "?".
std::string Utf8OfShiftJis(const std::string& bytes) {
  auto converter = Converter::Open(kUtf8Charset, kShiftJisCharset, "?");
  std::string out;
  converter->Convert(bytes, &out);
  converter->Finish(&out);
  return out;
}

constexpr std::string_view kRefused = "〓"_sj;

TEST(Cp932, EveryCharacterTheSystemsDisagreeOnAndNoBestFit) {
  static const struct {
    char32_t code_point;
    std::optional<std::string_view> bytes;  // none: refused
  } cases[] = {
      // The JIS forms beside the Windows ones, and the Latin-1 signs.
      {0x00A2, "\x81\x91"},
      {0x00A3, "\x81\x92"},
      {0x00A5, "\x5C"},
      {0x00AC, "\x81\xCA"},
      {0x2014, "\x81\x5C"},
      {0x2016, "\x81\x61"},
      {0x203E, "\x7E"},
      {0x2212, "\x81\x7C"},
      {0x301C, "\x81\x60"},
      // Their Windows forms, which both systems take.
      {0xFF5E, "\x81\x60"},
      {0xFF0D, "\x81\x7C"},
      {0x2225, "\x81\x61"},
      {0x2015, "\x81\x5C"},
      {0xFFE0, "\x81\x91"},
      // Windows' own one-byte characters.
      {0x0080, std::nullopt},
      {0xF8F0, std::nullopt},
      {0xF8F1, std::nullopt},
      {0xF8F2, std::nullopt},
      {0xF8F3, std::nullopt},
      // The tag characters are dropped.
      {0xE0000, ""},
      {0xE0041, ""},
      {0xE007F, ""},
      // Best fit would give look-alikes: e, A, |, A.
      {0x00E9, std::nullopt},
      {0x00C5, std::nullopt},
      {0x00A6, std::nullopt},
      {0x00C0, std::nullopt},
      {0x20BB7, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string expected(c.bytes.value_or(kRefused));
    EXPECT_EQ(ShiftJisOf(Utf8Of(c.code_point)), expected)
        << "U+" << std::hex << static_cast<unsigned>(c.code_point);
    // Among other characters, and beside one that is refused (the
    // conversion then goes character by character).
    EXPECT_EQ(ShiftJisOf("あ" + Utf8Of(c.code_point) + "い"),
              std::string("あ"_sj) + expected + std::string("い"_sj))
        << "U+" << std::hex << static_cast<unsigned>(c.code_point);
    EXPECT_EQ(ShiftJisOf("é" + Utf8Of(c.code_point)),
              std::string(kRefused) + expected)
        << "U+" << std::hex << static_cast<unsigned>(c.code_point);
  }
}

TEST(Cp932, EveryEntryOfTheTableIsWhatThisSystemGives) {
  for (const Cp932Encoding& entry : Cp932Encodings()) {
    for (char32_t code_point : {entry.first, entry.last}) {
      EXPECT_EQ(FindCp932Encoding(code_point), &entry);
      EXPECT_EQ(ShiftJisOf(Utf8Of(code_point)),
                std::string(entry.bytes.value_or(kRefused)))
          << "U+" << std::hex << static_cast<unsigned>(code_point);
    }
  }
  EXPECT_EQ(FindCp932Encoding(U'a'), nullptr);
  EXPECT_EQ(FindCp932Encoding(0xFF5E), nullptr);
  EXPECT_EQ(FindCp932Encoding(0xDFFFF), nullptr);
  EXPECT_EQ(FindCp932Encoding(0xE0080), nullptr);
}

TEST(Cp932, OneByteCodesWithoutACharacterAreRefusedAsSuchOnly) {
  for (unsigned char byte : Cp932RefusedBytes()) {
    const std::string text{'a', static_cast<char>(byte), 'b'};
    EXPECT_EQ(Utf8OfShiftJis(text), "a?b") << static_cast<int>(byte);
  }
  // As the second byte of a character they are part of it: ÷ is 0x81 0x80.
  EXPECT_EQ(Utf8OfShiftJis("\x81\x80\xA0"), "÷?");
  EXPECT_EQ(Utf8OfShiftJis("\x81\x60\x81\x7C\x81\x61\x81\x5C"), "～－∥―");
}

}  // namespace
}  // namespace moriven::platform
