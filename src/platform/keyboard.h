// Keys from standard input, one byte at a time and without echo.
//
// On a terminal the keyboard switches it to raw input (no echo, no line
// buffering; signal keys keep working) and puts the earlier settings back
// at Restore and in its destructor, and while the run is stopped (SIGTSTP)
// until it is continued. From a pipe or a file the bytes are
// read one at a time. Nothing is ever echoed by this class.
#ifndef MORIVEN_PLATFORM_KEYBOARD_H_
#define MORIVEN_PLATFORM_KEYBOARD_H_

#include <cstdint>
#include <memory>
#include <optional>

namespace moriven::platform {

// What the run reads its answer keys from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Called before a question is shown, so that no key typed after it is
  // echoed or held back until a line end.
  virtual void Prepare() {}
  // Waits for the next key; empty when the input has ended (no key will
  // ever come).
  virtual std::optional<std::uint8_t> WaitKey() = 0;
};

class Keyboard : public KeySource {
 public:
  explicit Keyboard(int fd = 0);
  ~Keyboard() override;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  void Prepare() override;
  // A key without waiting: false (and *ch = 0) when none is there. A zero
  // byte, the first byte of an extended key, reads as no key.
  bool PollKey(std::uint8_t* ch);
  // Blocks (no busy loop) until a key is there. An ending signal throws
  // Interrupted.
  std::optional<std::uint8_t> WaitKey() override;
  // Discards keys typed ahead on a terminal; reads nothing from a pipe or
  // a file.
  void FlushKeyboard();
  // The terminal's settings as they were before Prepare.
  void Restore();

 private:
  enum class Read { kKey, kNone, kEnd };
  Read ReadOne(std::uint8_t* ch);
  // Blocks until input is there to read (kReady), the wait should be taken
  // again (kAgain: woken for nothing, or asked to end), or no input will
  // ever come (kEnd).
  enum class Wait { kReady, kAgain, kEnd };
  Wait WaitForInput();

  // The terminal's settings before Prepare, in the system's own form.
  struct SavedSettings;

  int fd_;
  bool terminal_;
  bool raw_ = false;
  std::unique_ptr<SavedSettings> saved_;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_KEYBOARD_H_
