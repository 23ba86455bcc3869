#include "platform/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/signals.h"

namespace moriven::platform {
namespace {

// A stop (Ctrl-Z) while the terminal is raw gives the shell back its own
// settings, and raw mode is put back when the run is continued. Only a
// signal handler can do that at the right moment, and it reaches nothing
// but globals: the terminal's two settings, written before the handler is
// installed and read by it alone.
int g_stop_fd = -1;
termios g_cooked{};
termios g_raw{};
struct sigaction g_previous_stop {};

extern "C" void OnStop(int sig) {
  const int saved_errno = errno;
  ::tcsetattr(g_stop_fd, TCSANOW, &g_cooked);
  struct sigaction stop_now {};
  stop_now.sa_handler = SIG_DFL;
  sigemptyset(&stop_now.sa_mask);
  struct sigaction ours {};
  ::sigaction(sig, &stop_now, &ours);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, &before);
  ::raise(sig);  // stopped here until continued
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(sig, &ours, nullptr);
  ::tcsetattr(g_stop_fd, TCSANOW, &g_raw);
  errno = saved_errno;
}

void CatchStops(int fd, const termios& cooked, const termios& raw) {
  g_stop_fd = fd;
  g_cooked = cooked;
  g_raw = raw;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, &g_previous_stop);
}

void ReleaseStops() { ::sigaction(SIGTSTP, &g_previous_stop, nullptr); }

}  // namespace

struct Keyboard::SavedSettings {
  termios terminal{};
};

Keyboard::Keyboard(int fd)
    : fd_(fd),
      terminal_(::isatty(fd) == 1),
      saved_(std::make_unique<SavedSettings>()) {}

Keyboard::~Keyboard() { Restore(); }

void Keyboard::Prepare() {
  termios& cooked = saved_->terminal;
  if (!terminal_ || raw_ || ::tcgetattr(fd_, &cooked) != 0) return;
  termios raw = cooked;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  if (raw_) CatchStops(fd_, cooked, raw);
}

void Keyboard::Restore() {
  if (!raw_) return;
  ReleaseStops();
  ::tcsetattr(fd_, TCSANOW, &saved_->terminal);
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

Keyboard::Wait Keyboard::WaitForInput() {
  pollfd p[2] = {{fd_, POLLIN, 0}, {SignalGuard::WakeDescriptor(), POLLIN, 0}};
  const int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
  if (ready < 0) return errno == EINTR ? Wait::kAgain : Wait::kEnd;
  if (p[0].revents & POLLNVAL) return Wait::kEnd;
  if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return Wait::kAgain;
  return Wait::kReady;
}

void Keyboard::FlushKeyboard() {
  if (terminal_) ::tcflush(fd_, TCIFLUSH);
}

}  // namespace moriven::platform
