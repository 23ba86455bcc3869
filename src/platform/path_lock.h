// PathLock: one run's hold on a dictionary's path, and the new file it
// builds beside it.
//
// The lock is a file beside the path, PATH.lock, opened (or created) under
// the dictionary's rules (no link followed, a regular file, the user's
// own, mode 0600) and locked without waiting; the system releases the lock
// of a killed run, so a lock file left behind never blocks a later run.
// The lock exists whether or not the path does, and outlives a rename of
// the path.
//
// While it holds the lock, a run records in the lock file the new file it
// creates beside the path (its name and the file's identity). A run that
// was stopped leaves both; the next run removes the new file only when the
// record names it and it is still that file: the user's own, regular,
// with one link. Anything else beside the path is left alone.
#ifndef MORIVEN_PLATFORM_PATH_LOCK_H_
#define MORIVEN_PLATFORM_PATH_LOCK_H_

#include <optional>
#include <string>

#include "platform/file.h"

namespace moriven::platform {

class PathLock {
 public:
  PathLock() = default;
  PathLock(PathLock&&) noexcept = default;
  PathLock& operator=(PathLock&&) noexcept = default;
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;
  ~PathLock() { Release(); }

  // The name of path's lock file.
  static std::string LockPathOf(const std::string& path) {
    return path + ".lock";
  }
  // True when name is one that a run on path makes beside it: the lock's,
  // or a new file's (PATH.new, PATH.new1, ...).
  static bool IsRunsOwnName(const std::string& path, const std::string& name) {
    if (name == LockPathOf(path)) return true;
    const std::string new_name = path + ".new";
    return name.starts_with(new_name) &&
           name.find_first_not_of("0123456789", new_name.size()) ==
               std::string::npos;
  }
  // Takes path's lock; kLocked when another run holds it. A failure of the
  // lock file itself (not of the way to its directory, which it shares with
  // the path) sets *about_lock_file.
  static Result<PathLock> Take(const std::string& path, bool* about_lock_file);

  // Removes the new file of a run that was stopped, when it is provably
  // that run's (see above).
  void RemoveLeftover() const;
  // Creates the new file beside the path, exclusively, mode 0600, and
  // records it; *new_path is its name.
  Result<File> CreateBeside(std::string* new_path) const;
  // The new file is gone (renamed over the path or removed): the lock file
  // is removed, then the lock released.
  void Release();

  // The name of the file that a run stopped while it changed path left
  // beside it, when the record in path's lock file still names it and no
  // run holds the lock (kovdump reports it as an interrupted change).
  static std::optional<std::string> InterruptedChangeOf(
      const std::string& path);

 private:
  std::string path_;
  std::string lock_path_;
  File file_;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_PATH_LOCK_H_
