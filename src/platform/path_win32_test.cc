// The Windows forms of paths and the environment.
#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/util_win32.h"

namespace moriven::platform {
namespace {

// A "\" byte counts only as a character of its own. In "C:\" followed by 95 5C the last character
// starts at index 3 of 5 bytes, so its 5C is a trail byte and the answer is false; a further "\"
// starts at index 5 and makes it true.
TEST(WindowsPath, EndsWithSeparatorLooksAtWholeCharacters) {
  const struct {
    std::string_view path;
    bool ends;
  } cases[] = {
      {"C:\\TMP\\", true},
      {"C:\\TMP", false},
      {"C:/TMP/", true},
      {"\\", true},
      {"", false},
      {"C:\\\x95\x5C", false},  // 表: its second byte is "\"
      {"C:\\\x95\x5C\\", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndsWithSeparator(c.path), c.ends) << c.path;
  }
}

TEST(WindowsPath, ACharacterShiftJisLacksIsAMarkThatNamesNoFile) {
  const struct {
    std::wstring_view wide;
    std::string_view shift_jis;
  } cases[] = {
      {L"caf\u00E9.txt", "caf?.txt"},  // never e
      {L"sub\u00A5", "sub?"},          // never "\"
      {L"\u00C0b", "?b"},              // never A
      {L"\u00A6", "?"},                // never |
      {L"\U00020BB7.dic", "?.dic"},    // one mark for the surrogate pair
      {L"\u8868\u30BD\\x", "\x95\x5C\x83\x5C\\x"},  // 表ソ as they are
      {L"\uFF5E", "\x81\x60"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShiftJisFromWide(c.wide), c.shift_jis) << c.shift_jis;
  }
  // A name holding the mark is refused, so a lost character cannot lead to some other file. The
  // "?" of the "\\?\" prefix is exempt, but one after it is not.
  EXPECT_FALSE(SystemName("C:\\caf?.txt"));
  EXPECT_FALSE(SystemName("\\\\?\\C:\\a?"));
  EXPECT_EQ(SystemName("\\\\?\\C:\\x"), std::wstring(L"\\\\?\\C:\\x"));
  EXPECT_EQ(SystemName("\x95\x5C"), std::wstring(L"\u8868"));
}

// C:\Work has no trailing separator, so one has to be added; the D: path is rooted and ignores the
// directory.
TEST(WindowsPath, AbsolutePathAgainstADirectory) {
  const struct {
    std::string_view path;
    std::string_view expected;
  } cases[] = {
      {"KOV$$$.DIC", "C:\\Work\\KOV$$$.DIC"},
      {"..\\KOV$$$.DIC", "C:\\KOV$$$.DIC"},
      {".\\a\\..\\b", "C:\\Work\\b"},
      {"D:\\x\\.\\y", "D:\\x\\y"},
      {"\x95\x5C\\KOV$$$.DIC", "C:\\Work\\\x95\x5C\\KOV$$$.DIC"},  // 表
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AbsolutePath(c.path, "C:\\Work"), c.expected) << c.path;
  }
}

// The system call gives length 0 for an unset and for an empty variable alike, so the last error
// has to tell them apart.
TEST(WindowsPath, EnvironmentValueTellsUnsetFromEmptyAndKeepsShiftJis) {
  ::SetEnvironmentVariableW(L"MORIVEN_TEST_VALUE", nullptr);
  EXPECT_EQ(EnvironmentValue("MORIVEN_TEST_VALUE"), std::nullopt);
  ::SetEnvironmentVariableW(L"MORIVEN_TEST_VALUE", L"");
  EXPECT_EQ(EnvironmentValue("MORIVEN_TEST_VALUE"), "");
  ::SetEnvironmentVariableW(L"MORIVEN_TEST_VALUE", L"C:\\\u8868\\");
  EXPECT_EQ(EnvironmentValue("MORIVEN_TEST_VALUE"), "C:\\\x95\x5C\\");
  ::SetEnvironmentVariableW(L"MORIVEN_TEST_VALUE", nullptr);
}

}  // namespace
}  // namespace moriven::platform
