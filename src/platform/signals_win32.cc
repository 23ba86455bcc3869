#include "platform/signals.h"

#include <signal.h>

#include <atomic>

#include "platform/util_win32.h"

namespace moriven::platform {
namespace {

// How long the system lets a handler of a closing console window run
// before it ends the process anyway is about five seconds; the run gets
// most of it for its exit steps.
constexpr DWORD kCloseGrace = 4000;
// A cancelled wait for input can race with the start of the read: the
// handler cancels again until the run has seen the request.
constexpr int kCancelTries = 40;
constexpr DWORD kCancelPause = 50;

// The control handler runs on a thread of its own and can reach nothing
// but globals: these are the one piece of process-wide state, written by
// SignalGuard and the handler only.
std::atomic<int> g_pending{0};
std::atomic<bool> g_seen{false};
HANDLE g_wake = nullptr;         // set once an end is asked for
HANDLE g_main_thread = nullptr;  // the run's thread, whose reads are cancelled

int SignalOf(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:  // the window closed, the user logs off, the system shuts down
      return SIGTERM;
  }
}

BOOL WINAPI OnControl(DWORD type) {
  int expected = 0;
  g_pending.compare_exchange_strong(expected, SignalOf(type));
  ::SetEvent(g_wake);
  // A read from a pipe would block on; the console wait sees the event.
  for (int i = 0; i < kCancelTries && !g_seen.load(); ++i) {
    ::CancelSynchronousIo(g_main_thread);
    ::Sleep(kCancelPause);
  }
  // Returning from these ends the process at once: wait for the run to
  // end itself, in order.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) ::Sleep(kCloseGrace);
  return TRUE;
}

}  // namespace

SignalGuard::SignalGuard() {
  g_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(),
                    ::GetCurrentProcess(), &g_main_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

SignalGuard::~SignalGuard() {
  ::SetConsoleCtrlHandler(OnControl, FALSE);
  for (HANDLE* handle : {&g_wake, &g_main_thread}) {
    if (*handle != nullptr) ::CloseHandle(*handle);
    *handle = nullptr;
  }
}

int SignalGuard::WakeDescriptor() { return -1; }

HANDLE InterruptEvent() { return g_wake; }

int PendingSignal() { return g_pending.load(); }

void ThrowIfInterrupted() {
  const int sig = g_pending.load();
  if (sig == 0) return;
  g_seen.store(true);
  throw Interrupted{sig};
}

void EndBySignal(int) {
  // What a console program ended by Ctrl-C reports to its caller.
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void EndAsClosedOutput() {
  constexpr UINT kClosedOutputExitCode = 128 + 13;  // 13: SIGPIPE elsewhere
  ::ExitProcess(kClosedOutputExitCode);
}

}  // namespace moriven::platform
