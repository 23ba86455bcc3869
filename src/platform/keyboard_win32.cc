#include "platform/keyboard.h"

#include "platform/signals.h"
#include "platform/util_win32.h"

namespace moriven::platform {
namespace {

// The full-width forms of ASCII ("ｙ", "Ｎ"), which an input method types
// while it is on, read as their ASCII letters.
constexpr wchar_t kFullWidthFirst = 0xFF01;  // ！
constexpr wchar_t kFullWidthLast = 0xFF5E;   // ～
constexpr wchar_t kFullWidthOffset = 0xFF01 - 0x21;

// The Shift_JIS byte of a typed character: a one-byte character reads as
// its byte (a half-width katakana among them), anything else as no key.
bool KeyByte(const INPUT_RECORD& record, std::uint8_t* ch) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
    return false;
  }
  const wchar_t typed = record.Event.KeyEvent.uChar.UnicodeChar;
  if (typed == 0) return false;  // a key that types nothing: arrows, Shift
  if (typed >= kFullWidthFirst && typed <= kFullWidthLast) {
    *ch = static_cast<std::uint8_t>(typed - kFullWidthOffset);
    return true;
  }
  char bytes[2];
  BOOL used_default = FALSE;
  const int length =
      ::WideCharToMultiByte(kShiftJisCodePage, 0, &typed, 1, bytes,
                            sizeof bytes, nullptr, &used_default);
  if (length != 1 || used_default || bytes[0] == 0) return false;
  *ch = static_cast<std::uint8_t>(bytes[0]);
  return true;
}

}  // namespace

struct Keyboard::SavedSettings {
  DWORD console_mode = 0;  // the console's input mode
};

Keyboard::Keyboard(int fd)
    : fd_(fd),
      terminal_(IsConsole(HandleOf(fd))),
      saved_(std::make_unique<SavedSettings>()) {}

Keyboard::~Keyboard() { Restore(); }

void Keyboard::Prepare() {
  const HANDLE input = HandleOf(fd_);
  if (!terminal_ || raw_ || !::GetConsoleMode(input, &saved_->console_mode)) {
    return;
  }
  // Ctrl-C stays a control event (processed input).
  const DWORD raw = saved_->console_mode &
                    ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
  raw_ = ::SetConsoleMode(input, raw) != 0;
}

void Keyboard::Restore() {
  if (!raw_) return;
  ::SetConsoleMode(HandleOf(fd_), saved_->console_mode);
  raw_ = false;
}

Keyboard::Read Keyboard::ReadOne(std::uint8_t* ch) {
  const HANDLE input = HandleOf(fd_);
  if (terminal_) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &count)) return Read::kEnd;
    if (count == 0 || !KeyByte(record, ch)) return Read::kNone;
    return Read::kKey;
  }
  DWORD got = 0;
  if (::ReadFile(input, ch, 1, &got, nullptr)) {
    if (got == 0) return Read::kEnd;
    return *ch == 0 ? Read::kNone : Read::kKey;
  }
  if (::GetLastError() == ERROR_OPERATION_ABORTED) ThrowIfInterrupted();
  return Read::kEnd;  // the writer of the pipe went away, a bad handle
}

bool Keyboard::PollKey(std::uint8_t* ch) {
  *ch = 0;
  const HANDLE input = HandleOf(fd_);
  if (terminal_) {
    DWORD waiting = 0;
    while (::GetNumberOfConsoleInputEvents(input, &waiting) && waiting > 0) {
      if (ReadOne(ch) == Read::kKey) return true;
    }
    *ch = 0;
    return false;
  }
  if (::GetFileType(input) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) ||
        available == 0) {
      return false;
    }
  }
  return ReadOne(ch) == Read::kKey;
}

Keyboard::Wait Keyboard::WaitForInput() {
  // A pipe or a file is read at once: the read itself waits.
  if (!terminal_) return Wait::kReady;
  const HANDLE interrupt = InterruptEvent();
  const HANDLE waits[2] = {HandleOf(fd_), interrupt};
  const DWORD woke = ::WaitForMultipleObjects(interrupt != nullptr ? 2 : 1,
                                              waits, FALSE, INFINITE);
  if (woke == WAIT_FAILED) return Wait::kEnd;
  if (woke != WAIT_OBJECT_0) return Wait::kAgain;  // the run is asked to end
  return Wait::kReady;
}

void Keyboard::FlushKeyboard() {
  if (terminal_) ::FlushConsoleInputBuffer(HandleOf(fd_));
}

}  // namespace moriven::platform
