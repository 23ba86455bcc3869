// "--help" and "--version": what the program is, for a newcomer.
#ifndef MORIVEN_APP_HELP_H_
#define MORIVEN_APP_HELP_H_

#include "base/sink.h"

namespace moriven {

// The usage line, the command line and every option of the program's
// table, the word file, TMP and the exit codes.
void WriteHelp(OutputSink* out);

// The program's name and version.
void WriteVersion(OutputSink* out);

}  // namespace moriven

#endif  // MORIVEN_APP_HELP_H_
