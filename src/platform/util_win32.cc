/*
 * Converts between Shift_JIS and the wide text of the Windows API, and answers questions about
 * handles. Each conversion asks the system twice, first for the length and then to fill a string
 * of that size. ShiftJisFromWide tries the whole text at once and goes character by character only
 * when something had no Shift_JIS form. SystemName turns down a path that holds the mark such a
 * character leaves, and widens any other.
 */
#include "platform/util_win32.h"

#include <io.h>

#include <algorithm>

namespace moriven::platform {

std::wstring WideFromShiftJis(std::string_view text) {
  // The system call treats an input size of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With an explicit size the text needs no terminating null, and none is counted in length.
  const int length = ::MultiByteToWideChar(kShiftJisCodePage, 0, text.data(),
                                           size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(kShiftJisCodePage, 0, text.data(), size, wide.data(),
                        length);
  return wide;
}

namespace {

// The system's Shift_JIS for text without best fit; *lacking tells
// whether a character had none and became "?".
std::string ShiftJisOrMark(std::wstring_view text, BOOL* lacking) {
  const char mark[] = {kLackingMark, '\0'};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS,
                            text.data(), size, nullptr, 0, mark, lacking);
  std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, text.data(),
                        size, bytes.data(), length, mark, nullptr);
  return bytes;
}

}  // namespace

std::string ShiftJisFromWide(std::wstring_view text) {
  if (text.empty()) return {};
  BOOL lacking = FALSE;
  std::string bytes = ShiftJisOrMark(text, &lacking);
  if (!lacking) return bytes;
  // One "?" for each character, a surrogate pair's too.
  bytes.clear();
  for (std::size_t at = 0; at < text.size();) {
    // A pair goes to the system whole, so it leaves one mark. For "a", a pair and "b", at runs 0,
    // 1, 3, 4.
    const std::size_t units = UnitsOfCodePoint(text.substr(at));
    BOOL none = FALSE;
    const std::string one = ShiftJisOrMark(text.substr(at, units), &none);
    if (none) {
      bytes.push_back(kLackingMark);
    } else {
      bytes.append(one);
    }
    at += units;
  }
  return bytes;
}

std::optional<std::wstring> SystemName(std::string_view path) {
  // "\\?\" and "\??\" begin a name the system takes as it is.
  const bool raw = path.starts_with("\\\\?\\") || path.starts_with("\\??\\");
  // The prefix's own "?" must not count: in "\\?\C:\a" it stands at index 2, and the search begins
  // at 4.
  if (path.find(kLackingMark, raw ? 4 : 0) != std::string_view::npos) {
    return std::nullopt;
  }
  return WideFromShiftJis(path);
}

std::size_t UnitsOfCodePoint(std::wstring_view wide) {
  const auto high = [](wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
  };
  const auto low = [](wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
  };
  // A lone surrogate counts as 1, so a loop that adds the result moves on even in broken text.
  return wide.size() >= 2 && high(wide[0]) && low(wide[1]) ? 2 : 1;
}

HANDLE HandleOf(int fd) {
  switch (fd) {
    case 0:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetStdHandle gives null when there is no such handle and INVALID_HANDLE_VALUE when it fails.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!::GetFileInformationByHandle(a, &ia) ||
      !::GetFileInformationByHandle(b, &ib)) {
    return false;
  }
  // A file index is unique only within its volume, so the serial number must match too.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace moriven::platform
