#include "platform/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/signals.h"

namespace moriven::platform {

Keyboard::Keyboard(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

Keyboard::~Keyboard() { Restore(); }

void Keyboard::Prepare() {
  if (!terminal_ || raw_ || ::tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

void Keyboard::Restore() {
  if (!raw_) return;
  ::tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = false;
}

Keyboard::Read Keyboard::ReadOne(std::uint8_t* ch) {
  for (;;) {
    ssize_t n = ::read(fd_, ch, 1);
    if (n == 1) return *ch == 0 ? Read::kNone : Read::kKey;
    if (n == 0) return Read::kEnd;
    if (errno == EINTR) {
      ThrowIfInterrupted();
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::kNone;
    return Read::kEnd;  // EIO of a hung-up terminal, a bad descriptor
  }
}

bool Keyboard::PollKey(std::uint8_t* ch) {
  *ch = 0;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) != 1 || (p.revents & (POLLIN | POLLHUP)) == 0) {
    return false;
  }
  return ReadOne(ch) == Read::kKey;
}

std::optional<std::uint8_t> Keyboard::WaitKey() {
  for (;;) {
    ThrowIfInterrupted();
    pollfd p[2] = {{fd_, POLLIN, 0}, {SignalGuard::WakeDescriptor(), POLLIN, 0}};
    int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (p[0].revents & POLLNVAL) return std::nullopt;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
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

void Keyboard::FlushKeyboard() {
  if (terminal_) ::tcflush(fd_, TCIFLUSH);
}

}  // namespace moriven::platform
