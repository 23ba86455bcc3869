// The rules for a file the program writes, in directories that other
// users may write to too (inside platform/, POSIX only).
//
// Linux keeps three rules for a sticky directory that every user may
// write to (/tmp): a symbolic link there is followed only when the
// follower or the directory's owner owns it (protected_symlinks), a hard
// link to another user's file cannot be made there (protected_hardlinks),
// and another user's file there is not opened for writing unless the
// directory's owner owns it (protected_regular). Each can be switched off;
// these functions keep them whatever the system's settings, for every file
// that is opened or created at the dictionary's path or beside it.
#ifndef MORIVEN_PLATFORM_SHARED_DIRECTORY_POSIX_H_
#define MORIVEN_PLATFORM_SHARED_DIRECTORY_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "platform/file.h"

namespace moriven::platform {

// The directory that holds a path's last component, opened for lookups
// only (O_PATH), and that component's name: a file in it is opened or
// created by openat on the descriptor, never by its path again.
struct HoldingDirectory {
  File directory;
  std::string name;
};

// Opens the directory that holds path's last component, walking the
// path's directories one at a time: a symbolic link on the way is followed
// only when it passes the protected_symlinks rule (else
// kOtherUsersLink). A path that ends in "/" names no file (kDirectory).
// The last component itself is not looked at.
Result<HoldingDirectory> OpenHoldingDirectory(const std::string& path);

// Why an existing file in directory must not be written: kOtherUsersFile
// (protected_regular), kSharedLinks for a file with more than one name in
// a shared directory (what protected_hardlinks keeps out); kNone when it
// may be.
FileProblem ProblemWritingInShared(const struct stat& file,
                                   const struct stat& directory);

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_SHARED_DIRECTORY_POSIX_H_
