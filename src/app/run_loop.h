// The main loop over the word file's entries and what the run writes
// after it: the closing line, the summary and the exit code.
#ifndef MORIVEN_APP_RUN_LOOP_H_
#define MORIVEN_APP_RUN_LOOP_H_

#include "app/run_phases.h"
#include "base/sink.h"

namespace moriven {

// The exit code of --strict when anything was refused; no other failure
// uses it.
inline constexpr int kStrictExitCode = 10;

// Opens the plan's update for registrations or removals (normal mode),
// then hands every entry of the word file to the expansion or the listing;
// returns the report and the tally it made.
RunTally RunMainLoop(const RunChannels& io, const RunRequest& request,
                     RunPlan* plan);

// A run that would write a dictionary from a word file that held lines,
// none of which could be read, commits nothing: it says so, names the
// dictionary left as it was and ends with exit code 1 (--strict or not).
// With show_hint, the encoding hint follows.
void EndIfNothingRead(const RunPlan& plan, const RunTally& tally,
                      bool show_hint, OutputSink* console);

void WriteClosingLine(const RunRequest& request, const RunPlan& plan,
                      OutputSink* console);

// After the closing line, on a terminal or with --verbose: the hint about
// the word file's encoding and the summary.
void WriteRunSummary(const RunRequest& request, const RunPlan& plan,
                     const RunTally& tally);

// The exit code of a complete run: 10 with --strict when a line was
// refused or a form could not be registered, else 0.
int CompleteRunCode(const RunRequest& request, const RunTally& tally);

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_LOOP_H_
