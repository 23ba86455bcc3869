#include "platform/terminal_text.h"

#include <windows.h>

#include "text/charset.h"

namespace moriven::platform {

bool LocaleIsUtf8() { return ::GetACP() == CP_UTF8; }

std::optional<std::string> LocaleTextCharset() {
  if (LocaleIsUtf8()) return kUtf8Charset;
  return std::nullopt;
}

// ProgramArguments hands the wide command line on as Shift_JIS.
std::string ArgumentCodeset() { return kShiftJisCharset; }
bool ArgumentsAsTyped() { return false; }

std::optional<std::string> TerminalCharset(int) {
  // Nothing to convert above platform/: a console is written wide (see
  // WriteAll), and anything else gets the program's own bytes.
  return std::nullopt;
}

}  // namespace moriven::platform
