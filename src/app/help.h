// "--help" and "--version": what the program is, for a newcomer.
#ifndef MORIVEN_APP_HELP_H_
#define MORIVEN_APP_HELP_H_

#include <string_view>

#include "text/sink.h"

namespace moriven {

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

// When first_arg is exactly "--help" or "--version", writes the help or
// the name and version on out and returns true; otherwise writes nothing
// and returns false.
bool WriteInformation(std::string_view first_arg, OutputSink* out);

}  // namespace moriven

#endif  // MORIVEN_APP_HELP_H_
