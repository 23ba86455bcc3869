// The wording of a failure that ends the run: its "### " or "Runtime
// Error" line, the usage line and the detail line for the user.
#ifndef MORIVEN_APP_FAILURE_TEXT_H_
#define MORIVEN_APP_FAILURE_TEXT_H_

#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "base/sink.h"

namespace moriven {

// The paths a run names, as given: what a detail line names when its
// detail names nothing.
struct RunNames {
  std::string word_file;   // never cut: a cut path names another file
  std::string dictionary;  // never cut, as word_file; the normal mode's
};

// Ends the run with message (if not empty) and the usage line; detail tells
// the person at the keyboard what failed and why.
[[noreturn]] void FailWithUsage(std::string_view message);
[[noreturn]] void FailWithUsage(std::string_view message, FailureDetail detail);

// Writes the console bytes of a failure that ends the run. With
// detail_names, the failure's detail line (if it has one) follows its "### "
// or "Runtime Error" line, naming those paths where the detail names none;
// without, the bytes are the failure's own.
void WriteFailure(const FatalError& error, const RunNames* detail_names,
                  OutputSink* console);

}  // namespace moriven

#endif  // MORIVEN_APP_FAILURE_TEXT_H_
