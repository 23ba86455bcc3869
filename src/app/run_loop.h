// The main loop over the word file's entries and what the run writes
// after it: the closing line, the summary and the exit code.
#ifndef MORIVEN_APP_RUN_LOOP_H_
#define MORIVEN_APP_RUN_LOOP_H_

#include "app/run_state.h"
#include "base/sink.h"

namespace moriven {

// The exit code of --strict when anything was refused; no other failure
// uses it.
inline constexpr int kStrictExitCode = 10;

// Opens the dictionary (normal mode), then hands every entry of the word
// file to the expansion.
void RunMainLoop(const RunChannels& io, RunState* state);

// A run that would write a dictionary from a word file that held lines,
// none of which could be read, commits nothing: it says so, names the
// dictionary left as it was and ends with exit code 1 (--strict or not).
// With show_hint, the encoding hint follows.
void EndIfNothingRead(const RunState& state, bool show_hint,
                      OutputSink* console);

void WriteClosingLine(const RunState& state, OutputSink* console);

// After the closing line, on a terminal or with --verbose: the hint about
// the word file's encoding and the summary.
void WriteRunSummary(const RunState& state);

// The exit code of a complete run: 10 with --strict when a line was
// refused or a form could not be registered, else 0.
int CompleteRunCode(const RunState& state);

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_LOOP_H_
