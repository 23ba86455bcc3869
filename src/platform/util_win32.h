// What the Windows side of platform/ shares: the conversions between the
// program's Shift_JIS and the system's wide text, and the standard handles.
#ifndef MORIVEN_PLATFORM_UTIL_WIN32_H_
#define MORIVEN_PLATFORM_UTIL_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace moriven::platform {

// Shift_JIS is code page 932 on Windows.
inline constexpr UINT kShiftJisCodePage = 932;

// Shift_JIS text as the system's wide text; a byte that begins no
// character becomes U+30FB.
std::wstring WideFromShiftJis(std::string_view text);

// What stands for a character that Shift_JIS lacks. Windows takes no "?"
// in a file's name, so a name that holds one names no file.
inline constexpr char kLackingMark = '?';

// Wide text in Shift_JIS: a character that Shift_JIS lacks becomes "?",
// never a look-alike (é as e, ¥ as \), which would name another file.
std::string ShiftJisFromWide(std::wstring_view text);

// The system's wide name for a path; none when the path cannot name a
// file, as it holds a "?" (outside the "\\?\" that begins a name the
// system takes as it is): a character the program could not write.
std::optional<std::wstring> SystemName(std::string_view path);

// The wide units of the code point that wide begins with: 2 for a
// surrogate pair, else 1.
// REQUIRES: !wide.empty().
std::size_t UnitsOfCodePoint(std::wstring_view wide);

// The handle behind a descriptor: 0, 1 and 2 are the standard handles,
// any other number one that the C library holds.
HANDLE HandleOf(int fd);

// True when the handle is a console (its mode can be read).
bool IsConsole(HANDLE handle);

// True when both handles name one file on disk (a pipe has no identity to
// compare).
bool SameFile(HANDLE a, HANDLE b);

// The event that is set when the run has been asked to end (Ctrl-C, the
// console window closed); null without a SignalGuard.
HANDLE InterruptEvent();

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_UTIL_WIN32_H_
