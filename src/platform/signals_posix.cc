#include "platform/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>

namespace moriven::platform {
namespace {

// SIGQUIT too: its default action would leave a terminal in raw mode.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP,
                                               SIGQUIT};
// A write to a closed pipe, or past the file size limit, fails like any
// other refused write instead of killing the run in the middle of a block.
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};

// A signal handler can reach nothing but globals: this flag and the wake
// pipe are the one piece of process-wide state, and only the handler
// writes them.
volatile sig_atomic_t g_pending = 0;
int g_wake[2] = {-1, -1};

extern "C" void OnEndingSignal(int sig) {
  int saved = errno;
  if (g_pending == 0) g_pending = sig;
  if (g_wake[1] >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &b, 1);
  }
  errno = saved;
}

std::array<struct sigaction, kEndingSignals.size()> g_previous{};
std::array<struct sigaction, kIgnoredSignals.size()> g_previous_ignored{};

}  // namespace

SignalGuard::SignalGuard() {
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read or wait returns EINTR
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &sa, &g_previous[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i) {
    ::sigaction(kIgnoredSignals[i], &ignore, &g_previous_ignored[i]);
  }
}

SignalGuard::~SignalGuard() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i) {
    ::sigaction(kIgnoredSignals[i], &g_previous_ignored[i], nullptr);
  }
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int SignalGuard::WakeDescriptor() { return g_wake[0]; }

int PendingSignal() { return g_pending; }

void ThrowIfInterrupted() {
  if (g_pending != 0) throw Interrupted{g_pending};
}

void EndBySignal(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // the signal's default action was to go on
}

void EndAsClosedOutput() { EndBySignal(SIGPIPE); }

}  // namespace moriven::platform
