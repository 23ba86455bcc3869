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
// creates beside the path (its name and the file's identity: not its
// inode's number alone, which a later file may take). A run that was
// stopped leaves both; the next run removes the new file only when the
// record names it and it is still that file: the user's own, regular,
// with one link. Anything else beside the path is left alone, and so is
// a file the record names without an identity (a run stopped between
// naming the file and making it). A file at the lock's name that is no
// lock file (neither empty nor a record) is never taken for one.
#ifndef MORIVEN_PLATFORM_PATH_LOCK_H_
#define MORIVEN_PLATFORM_PATH_LOCK_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/file_system.h"

namespace moriven::platform {

class PathLock final : public UpdateLock {
 public:
  PathLock() = default;
  PathLock(PathLock&&) noexcept = default;
  PathLock& operator=(PathLock&&) noexcept = default;
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;
  ~PathLock() override { Release(); }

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
  // Takes path's lock; kLocked when another run holds it, kNotALock when
  // the file at the lock's name holds something else. A failure of the
  // lock file itself (not of the way to its directory, which it shares with
  // the path) sets *about_lock_file.
  static Result<PathLock> Take(const std::string& path, bool* about_lock_file);

  // Removes the new file of a run that was stopped, when it is provably
  // that run's (see above).
  void RemoveLeftover() override;
  // Creates the new file beside the path, exclusively, mode 0600, and
  // records it; *new_path is its name.
  Result<std::unique_ptr<RandomAccessFile>> CreateBeside(
      std::string* new_path) override;
  // The new file's name still names the file CreateBeside made (kReplaced
  // when something took its place or it is gone). Nothing can make the
  // check and a rename one step: what replaces the name in between is
  // not seen.
  MaybeError CheckNewFile() const override;
  // Removes the new file, when its name still names it; anything that took
  // its place is left alone.
  void RemoveNewFile() override;
  // The new file is gone (renamed over the path or removed): the lock file
  // is removed, then the lock released.
  void Release() override;

  // What a run stopped while it changed a path left beside it.
  struct InterruptedChange {
    std::string path;  // the file's
    // The record proves it that run's (the next run removes it); else it
    // names it without an identity, and no run touches it.
    bool proven;
  };
  // The file that the record in path's lock file names, when no run holds
  // the lock and the file is there: still the recorded file, or one the
  // record names without an identity, with the lock file's owner (kovdump
  // reports it as an interrupted change).
  static std::optional<InterruptedChange> InterruptedChangeOf(
      const std::string& path);

 private:
  std::string path_;
  std::string lock_path_;
  File file_;
  // The new file, held from its creation to its rename or removal, and its
  // name beside the path.
  File new_file_;
  std::string new_name_;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_PATH_LOCK_H_
