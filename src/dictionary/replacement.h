// Replacement: a new dictionary, built in a file of its own beside the
// old one's path, put in the old one's place whole.
//
// The new file is written and synced (Dictionary::Finish) before
// ReplaceDictionary renames it over the path and syncs the directory, so
// that the path names the old file or the complete new one at every
// instant, a power cut included, and the new one for good once it returns.
// A run that only tries the change abandons the new file instead.
#ifndef MORIVEN_DICTIONARY_REPLACEMENT_H_
#define MORIVEN_DICTIONARY_REPLACEMENT_H_

#include <string>

#include "platform/file_system.h"

namespace moriven {

// REQUIRES: the file at new_path synced and closed. A failed rename ends
// the run (WriteFailed), the old file at the path; so does a failed sync of the
// directory, after which the path may name either.
void ReplaceDictionary(platform::FileSystem* files, const std::string& new_path,
                       const std::string& path);

// The end of a run that only shows what it would do (--dry-run): the new
// file is removed and the path keeps the old one. A failed removal ends
// the run (WriteFailed).
void AbandonDictionary(platform::FileSystem* files,
                       const std::string& new_path);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_REPLACEMENT_H_
