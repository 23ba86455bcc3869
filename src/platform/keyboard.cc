/*
 * Loops over the platform's WaitForInput and ReadOne until a key or the end of input.
 */
#include "platform/keyboard.h"

#include "platform/signals.h"

namespace moriven::platform {

std::optional<std::uint8_t> Keyboard::WaitKey() {
  for (;;) {
    // Checked on every pass, since kAgain may mean a signal arrived.
    ThrowIfInterrupted();
    switch (WaitForInput()) {
      case Wait::kReady:
        break;
      case Wait::kAgain:
        continue;
      case Wait::kEnd:
        return std::nullopt;
    }
    std::uint8_t ch = 0;
    switch (ReadOne(&ch)) {
      case Read::kKey:
        return ch;
      case Read::kEnd:
        return std::nullopt;
      case Read::kNone:
        break;
    }
  }
}

}  // namespace moriven::platform
