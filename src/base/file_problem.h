// FileProblem: why a file could not be opened, created or used.
//
// The platform layer returns it with every failed file operation, and a
// failure that ends the run carries it (FatalError::problem) together with
// the path, so that the console can say in words what went wrong.
#ifndef MORIVEN_BASE_FILE_PROBLEM_H_
#define MORIVEN_BASE_FILE_PROBLEM_H_

namespace moriven {

enum class FileProblem {
  kNone,
  kNotFound,          // no such file, or a directory on the way is missing
  kPermissionDenied,  // the system refused access
  kSymbolicLink,      // a symbolic link stands at the path: never followed
  kFifo,              // a FIFO (named pipe) stands at the path
  kDevice,            // a character or block device stands at the path
  kDirectory,         // a directory stands at the path
  kNotRegular,        // a socket or anything else that is no regular file
  kOtherUsersFile,    // another user's file in a sticky shared directory
  kOtherUsersLink,    // a link on the way, in a shared directory, not followed
  kHardLinked,        // a file with other names too, in a shared directory
  kReadOnly,          // no write permission bit at all
  kLocked,            // another run holds the file
  kWordFile,          // the dictionary would be the word file itself
  kExists,            // a file appeared at the path while it was created
  kNotALock,          // at the lock's name, a file that is no lock file
  kReplaced,          // the new file's name named another file, or none
  kDiskFull,          // no room left on the device, or the user's quota
  kFileTooLarge,      // the file size limit reached
  kOutputClosed,      // the program reading standard output closed it
  kNotOpen,           // the descriptor is not open for it (closed at start)
  kFileEndsEarly,     // a read met the end of the file before what it needed
  kUnnamable,         // the name holds a character the system's names lack
  kRunsOwnName,       // a backup name that is the run's lock or new file's
  kInUse,             // another program has the file open
  kOther,             // any other failure of the system
};

}  // namespace moriven

#endif  // MORIVEN_BASE_FILE_PROBLEM_H_
