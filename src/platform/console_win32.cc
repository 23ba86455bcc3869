#include "platform/console.h"

#include <algorithm>

#include "platform/signals.h"
#include "platform/util_win32.h"

namespace moriven::platform {
namespace {

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                      STD_ERROR_HANDLE};
// Ctrl-C's handler cancels the run's blocking calls, writes among them,
// until the run has seen it (signals_win32.cc): a write cancelled so is
// made again, as often as the handler may cancel it, and the run stops at
// its next check with every byte written.
constexpr int kCancelledWriteTries = 100;

// True when a failed write is to be made again: a signal is pending, so
// the handler may have cancelled it.
bool RetryAfterCancel(int* tries) {
  return PendingSignal() != 0 && ++*tries <= kCancelledWriteTries;
}

bool WriteToConsole(HANDLE console, std::string_view bytes) {
  // The console shows wide text whatever its code page is.
  const std::wstring wide = WideFromShiftJis(bytes);
  std::size_t done = 0;
  int tries = 0;
  while (done < wide.size()) {
    const DWORD piece =
        static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD wrote = 0;
    if (!::WriteConsoleW(console, wide.data() + done, piece, &wrote, nullptr) ||
        wrote == 0) {
      if (RetryAfterCancel(&tries)) continue;
      return false;
    }
    done += wrote;
  }
  return true;
}

}  // namespace

void EnsureStandardDescriptors() {
  // A program started without a standard handle gets NUL there, as the
  // Linux build gets /dev/null; for standard output open for reading only,
  // so that the run's output fails as any refused write does.
  for (DWORD which : kStandardHandles) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const DWORD access = which == STD_OUTPUT_HANDLE
                             ? GENERIC_READ
                             : GENERIC_READ | GENERIC_WRITE;
    const HANDLE null_device =
        ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null_device);
  }
}

bool IsConsoleHandle(int fd) { return IsConsole(HandleOf(fd)); }

// The performance counter behind Clock is cheap here.
ConsoleSink::Clock::time_point ConsoleSink::CoarseNow() { return Clock::now(); }

bool SameScreen(int a, int b) {
  const HANDLE ha = HandleOf(a);
  const HANDLE hb = HandleOf(b);
  if (IsConsole(ha) && IsConsole(hb)) return true;
  return ha == hb || SameFile(ha, hb);
}

bool WriteAll(int fd, std::string_view bytes) {
  const HANDLE handle = HandleOf(fd);
  if (IsConsole(handle)) return WriteToConsole(handle, bytes);
  std::size_t done = 0;
  int tries = 0;
  while (done < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(handle, bytes.data() + done, piece, &wrote, nullptr)) {
      if (RetryAfterCancel(&tries)) continue;
      return false;
    }
    if (wrote == 0) {
      ::SetLastError(ERROR_DISK_FULL);  // took nothing, said nothing
      return false;
    }
    done += wrote;
  }
  return true;
}

}  // namespace moriven::platform
