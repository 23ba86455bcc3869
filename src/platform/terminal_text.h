// The character set of the user's terminal.
//
// The program's text is Shift_JIS; a terminal shows text in its locale's
// codeset, taken from the environment (LC_ALL, LC_CTYPE, LANG). The C and
// POSIX locales (and a locale that is not installed) count as UTF-8, the
// usual terminal of today. A stream that is no terminal is left alone.
#ifndef MORIVEN_PLATFORM_TERMINAL_TEXT_H_
#define MORIVEN_PLATFORM_TERMINAL_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/keyboard.h"

namespace moriven::platform {

// The codeset of the environment's locale, "UTF-8" for C and POSIX.
std::string LocaleCodeset();

// True when the environment's locale is itself UTF-8 (on Windows: the
// system's code page is). The C and POSIX locales are not: text that
// stands alone, as --help, is then left in the program's own Shift_JIS.
bool LocaleIsUtf8();

// The charset text that follows the locale goes to a file or pipe in: the
// locale's codeset (UTF-8, EUC-JP, ...), or empty when the program's own
// Shift_JIS bytes stay, as in a locale that can show no Japanese (C,
// POSIX) and in a Shift_JIS one. On Windows: UTF-8 when the system's code
// page is, else empty.
std::optional<std::string> LocaleTextCharset();

// The codeset of the text ProgramArguments gives: the locale's (UTF-8,
// EUC-JP) when it shows Japanese, otherwise Shift_JIS (on Windows always:
// ProgramArguments converts the wide command line to it).
std::string ArgumentCodeset();
// True when arguments come as the user typed them (POSIX), so that one
// that is valid UTF-8 may be read as UTF-8 whatever the locale; false on
// Windows, whose arguments ProgramArguments has made Shift_JIS.
bool ArgumentsAsTyped();

// The charset that text written to fd must be converted to: empty when fd
// is no terminal or the terminal shows Shift_JIS itself.
std::optional<std::string> TerminalCharset(int fd);

// Keys typed on a UTF-8 terminal: a character of several bytes arrives as
// one key. A half-width katakana (U+FF61 to U+FF9F) reads as its one
// Shift_JIS byte (0xA1 to 0xDF), a full-width form of ASCII (U+FF01 to
// U+FF5E, "ｙ") as that ASCII byte; any other character of several bytes,
// and a byte that is no valid UTF-8, reads as no key at all.
class Utf8Keys : public KeySource {
 public:
  // keys must outlive this object.
  explicit Utf8Keys(KeySource* keys) : keys_(keys) {}

  void Prepare() override { keys_->Prepare(); }
  std::optional<std::uint8_t> WaitKey() override;

 private:
  KeySource* keys_;
  std::optional<std::uint8_t> next_;  // a byte read ahead that begins a key
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_TERMINAL_TEXT_H_
