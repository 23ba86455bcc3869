// Paths and the environment.
#ifndef MORIVEN_PLATFORM_PATH_H_
#define MORIVEN_PLATFORM_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace moriven::platform {

// The absolute form of path: a relative path is joined to the current
// directory; "." and ".." are resolved by name and repeated "/" merged.
// Letters keep their case and symbolic links are not followed. Path bytes
// are taken as they are ("/" is never the second byte of a Shift_JIS
// character).
std::string AbsolutePath(std::string_view path);

// The same, against a given absolute directory.
std::string AbsolutePath(std::string_view path, std::string_view directory);

// The absolute form of path for a message about file, which was opened at
// path: AbsolutePath's text when that names file itself, else the path
// the system resolves (where a ".." after a symbolic link leads from the
// link's target, not back over the link's name).
std::string AbsolutePathNaming(const std::string& path, const File& file);

// True when path names an existing file that is not a directory.
bool IsExistingNonDirectory(const std::string& path);
// Why it does not (a directory: kIsDirectory); nullopt when it does.
std::optional<FileError> WhyNotExistingFile(const std::string& path);

// True when path names an existing directory.
bool IsExistingDirectory(const std::string& path);

// The separator between a directory and a name: "\" on Windows (which
// takes "/" as well), "/" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kDirectorySeparator = "\\";
#else
inline constexpr std::string_view kDirectorySeparator = "/";
#endif

// How the system's shell sets a variable for the runs after it: "set "
// before NAME=VALUE in cmd, nothing in a POSIX shell. cmd's set keeps
// quotes and blanks at the end in the value (set TMP="C:\Temp\" gives
// the quotes too), where a POSIX shell's quotes only group.
#ifdef _WIN32
inline constexpr std::string_view kSetVariable = "set ";
inline constexpr bool kSetKeepsQuotesAndBlanks = true;
#else
inline constexpr std::string_view kSetVariable;
inline constexpr bool kSetKeepsQuotesAndBlanks = false;
#endif

// True when path ends with a separator (on Windows a "\" that is no
// second byte of a Shift_JIS character).
bool EndsWithSeparator(std::string_view path);

// The last component of path: what follows its last separator (on
// Windows a "\" or "/" that is no second byte of a Shift_JIS character,
// or the ":" of a drive), all of it when it has none.
std::string_view FileNameOf(std::string_view path);

// The value of an environment variable; empty when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// The program's arguments after its name. On Windows they come from the
// wide command line, in Shift_JIS like all of the program's text.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_PATH_H_
