#include "platform/terminal_text.h"

namespace moriven::platform {

std::optional<std::string> TerminalCharset(int) {
  // Nothing to convert above platform/: a console is written wide (see
  // WriteAll), and anything else gets the program's own bytes.
  return std::nullopt;
}

}  // namespace moriven::platform
