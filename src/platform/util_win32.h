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

#include <string>
#include <string_view>

namespace moriven::platform {

// Shift_JIS is code page 932 on Windows.
inline constexpr UINT kShiftJisCodePage = 932;

// Shift_JIS text as the system's wide text; a byte that begins no
// character becomes U+30FB.
std::wstring WideFromShiftJis(std::string_view text);

// Wide text in Shift_JIS; a character that Shift_JIS lacks becomes "?".
std::string ShiftJisFromWide(std::wstring_view text);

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
