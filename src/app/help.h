// "--help" and "--version": what the program is, for a newcomer.
#ifndef MORIVEN_APP_HELP_H_
#define MORIVEN_APP_HELP_H_

#include <string_view>

#include "base/sink.h"

namespace moriven {

// The usage line, the command line and every option of the program's
// table, the word file, TMP and the exit codes.
void WriteHelp(OutputSink* out);

// What --version shows, as GNU programs show it: the program's name, the
// package and the build's version, the copyright line, the licence and
// that there is no warranty. moriven and kovdump differ in the name only.
void WriteVersion(OutputSink* out, std::string_view program = "moriven");

}  // namespace moriven

#endif  // MORIVEN_APP_HELP_H_
