// Replacement: a new dictionary, built in a file of its own beside the
// old one's path, put in the old one's place whole.
//
// The new file is written and synced (Dictionary::Finish) before
// ReplaceDictionary renames it over the path and syncs the directory, so
// that the path names the old file or the complete new one at every
// instant, a power cut included, and the new one for good once it returns.
// A run that only tries the change abandons the new file instead.
//
// The old file may be kept under a backup name beside the path, as cp, mv
// and install keep one: a second name of the same file (a hard link, no
// byte copied), made just before the rename and made durable by the same
// sync of the directory. Once the new file is at the path, the backup name
// is there too.
#ifndef MORIVEN_DICTIONARY_REPLACEMENT_H_
#define MORIVEN_DICTIONARY_REPLACEMENT_H_

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace moriven {

// Which backup name a run gives the file it replaces.
enum class BackupControl {
  kNone,      // none is kept
  kSimple,    // PATH followed by the suffix
  kNumbered,  // PATH.~N~, N one past the highest beside it (from 1)
  kExisting,  // numbered when a numbered backup of PATH is there, else simple
};

struct BackupPolicy {
  BackupControl control = BackupControl::kNone;
  std::string suffix = "~";
};

// The backup name for the file at path under policy, from the names beside
// path; none for kNone. A failure to read the directory is returned.
platform::Result<std::optional<std::string>> BackupPathOf(
    platform::FileSystem* files, const std::string& path,
    const BackupPolicy& policy);

// REQUIRES: the file at new_path synced and closed; backup_path, when
// given, checked (FileSystem::ReplaceableAt) before anything was written.
// The old file gets the backup name (a file there, still replaceable, is
// removed first), then the new one is renamed over the path. A failed link
// or rename ends the run (WriteFailed), the old file at the path; so does
// a failed sync of the directory, after which the path may name either.
void ReplaceDictionary(platform::FileSystem* files, const std::string& new_path,
                       const std::string& path,
                       const std::optional<std::string>& backup_path = {});

// The end of a run that only shows what it would do (--dry-run): the new
// file is removed and the path keeps the old one. A failed removal ends
// the run (WriteFailed).
void AbandonDictionary(platform::FileSystem* files,
                       const std::string& new_path);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_REPLACEMENT_H_
