// Ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) turned into an orderly
// end.
//
// While a SignalGuard lives, such a signal only marks itself pending; the
// run notices it at its next check (ThrowIfInterrupted, the key wait and
// interrupted reads), unwinds through its exit steps (standard output
// flushed, files closed, terminal restored) and then ends by the same
// signal with EndBySignal, so the caller's shell sees how the run ended.
// SIGPIPE and SIGXFSZ are ignored meanwhile: a write to a closed pipe or
// past the file size limit fails like any other refused write, so that the
// run unwinds through its exit steps; a closed pipe then ends the process
// with EndAsClosedOutput.
#ifndef MORIVEN_PLATFORM_SIGNALS_H_
#define MORIVEN_PLATFORM_SIGNALS_H_

namespace moriven::platform {

// Thrown at a check when an ending signal is pending.
struct Interrupted {
  int signal;
};

class SignalGuard {
 public:
  SignalGuard();   // installs the handlers
  ~SignalGuard();  // puts the earlier dispositions back
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // A descriptor that becomes readable once a signal is pending, for
  // waits that must wake up (-1 without a guard).
  static int WakeDescriptor();
};

// The pending signal, 0 when none.
int PendingSignal();

// Throws Interrupted when a signal is pending.
void ThrowIfInterrupted();

// Ends the process by sig with its default action.
[[noreturn]] void EndBySignal(int sig);

// Ends the process as a filter whose reader went away ends: by SIGPIPE
// (exit status 141 in a shell); on Windows, which has no such signal, with
// exit code 141.
[[noreturn]] void EndAsClosedOutput();

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_SIGNALS_H_
