// Run control: the run sequence from the banner to the exit code.
//
// RunMoriven is the whole program: it binds the channels to the standard
// descriptors, runs PrepareRun and the main loop, and ends every run, an
// orderly one or not, through the exit steps: standard output flushed, the
// failure shown on the console, the word file and the dictionary closed,
// keys typed ahead discarded, the terminal restored.
#ifndef MORIVEN_APP_RUN_H_
#define MORIVEN_APP_RUN_H_

#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/failure_text.h"
#include "app/run_dictionary.h"
#include "app/run_loop.h"
#include "app/run_phases.h"
#include "platform/file_system.h"

namespace moriven {

// The name of the dictionary file, put directly after the value of TMP.
inline constexpr std::string_view kDictionaryName = "KOV$$$.DIC";

// Banner, command line, word file and, in the normal mode, the update of
// the dictionary begun (in files): the plan the later phases take. line
// holds the ordinary arguments, in order, that are left once
// request.options were taken out; tmp is the value of TMP. Returns only
// when the run can go on; throws FatalError, and what it made on the way
// is closed (an update begun, aborted).
RunPlan PrepareRun(const ParsedArguments& line,
                   const std::optional<std::string>& tmp,
                   const RunRequest& request, const RunChannels& io,
                   platform::FileSystem* files);

// The whole program; returns the exit code. An ending signal ends the
// process by that signal after the exit steps.
int RunMoriven(int argc, char** argv);

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_H_
