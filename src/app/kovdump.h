// kovdump: shows what a dictionary file holds, or checks it.
//
//   kovdump [--check | --find READING] DICTIONARY
//
// Without --check the whole dump (dictionary/dump.h) goes to out; with it
// only the structural checker's verdict. Either way the exit code is the
// verdict: 0 sound (unused space included), 1 damaged, 2 a usage error or
// a file that cannot be read. With --find, the lines of the group stored
// under READING, and grep's exit codes: 0 found, 1 not there, 2 damaged,
// unreadable or a usage error. A file without a dictionary's signature is
// said to be none, with exit code 2, in every mode.
#ifndef MORIVEN_APP_KOVDUMP_H_
#define MORIVEN_APP_KOVDUMP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/sink.h"
#include "platform/file.h"

namespace moriven {

inline constexpr int kKovdumpSound = 0;
inline constexpr int kKovdumpDamaged = 1;
inline constexpr int kKovdumpUsage = 2;
inline constexpr int kKovdumpFound = 0;
inline constexpr int kKovdumpAbsent = 1;
inline constexpr int kKovdumpFindFailed = 2;
// A file that does not begin with the signature, in every mode.
inline constexpr int kKovdumpNotDictionary = 2;

// The regular file at path, open for reading; nullopt with *error set
// when it is no regular file or cannot be opened.
std::optional<platform::File> OpenDictionaryFile(const std::string& path,
                                                 std::string* error);

// args are the arguments after the program's name. Returns the exit code.
int RunKovdump(const std::vector<std::string>& args, OutputSink* out,
               OutputSink* err);

// The program on the standard descriptors.
int KovdumpMain(int argc, char** argv);

}  // namespace moriven

#endif  // MORIVEN_APP_KOVDUMP_H_
