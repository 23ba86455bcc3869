// FileSystem: the seam between an update of the dictionary and the
// system, every file operation the update makes: the lock on the path and
// the new file it creates beside it (nameless where the system can, then
// named), the open of the file at the path for update, the look at which
// file an open file or a name is, a rename over an existing name, a second
// name made without a copy, a removal and the sync of a directory; the
// files' own reads, writes, syncs and the copy are RandomAccessFile's
// (file.h).
//
// SystemFileSystem is the system's; the tests' in-memory one can forget,
// at a simulated power cut, what a disk may lose.
#ifndef MORIVEN_PLATFORM_FILE_SYSTEM_H_
#define MORIVEN_PLATFORM_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace moriven::platform {

// One update's hold on a dictionary's path and the new file it builds
// beside it (path_lock.h says how the system's keeps both).
class UpdateLock {
 public:
  virtual ~UpdateLock() = default;

  // Removes the new file of an update that was stopped, when it is
  // provably that update's.
  virtual void RemoveLeftover() = 0;
  // Creates the new file beside the path, exclusively, readable and
  // writable by its owner alone, and records it; *new_path is its name.
  virtual Result<std::unique_ptr<RandomAccessFile>> CreateBeside(
      std::string* new_path) = 0;
  // The new file's name still names the file CreateBeside made (kReplaced
  // when something took its place or it is gone).
  virtual MaybeError CheckNewFile() const = 0;
  // Removes the new file, when its name still names it.
  virtual void RemoveNewFile() = 0;
  // The new file is gone (renamed over the path or removed): the lock is
  // released and its file removed.
  virtual void Release() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Takes path's lock without waiting; kLocked when another update holds
  // it, kNotALock when the file at the lock's name holds something else.
  // A failure of the lock file itself (not of the way to its directory,
  // which it shares with the path) sets *about_lock_file.
  virtual Result<std::unique_ptr<UpdateLock>> TakeLock(
      const std::string& path, bool* about_lock_file) = 0;
  // Opens the existing regular file at path for reading and writing
  // (File::OpenForUpdate's rules); kNotFound when none is there.
  virtual Result<std::unique_ptr<RandomAccessFile>> OpenForUpdate(
      const std::string& path) = 0;
  // Gives file, just made, the permission bits of other.
  virtual MaybeError KeepModeOf(RandomAccessFile* file,
                                const RandomAccessFile& other) = 0;
  // True when both open files are one file.
  virtual bool SameFile(const RandomAccessFile& one,
                        const RandomAccessFile& other) = 0;
  // True when path names the open file (no link followed).
  virtual Result<bool> NamesFile(const std::string& path,
                                 const RandomAccessFile& file) = 0;
  // The absolute form of path, which names file, for a message
  // (platform::AbsolutePathNaming).
  virtual std::string AbsolutePathNaming(const std::string& path,
                                         const RandomAccessFile& file) = 0;

  // Gives the file at from the name to, replacing what to named, in one
  // step: to names the old file or the new one, never neither.
  virtual MaybeError Rename(const std::string& from, const std::string& to) = 0;
  virtual MaybeError Remove(const std::string& path) = 0;
  // Puts the directory holding path's last component, with its names, on
  // the disk (a rename or creation is durable only after this).
  virtual MaybeError SyncDirectoryOf(const std::string& path) = 0;
  // Gives the file at from the further name to (a hard link: no byte is
  // copied); kExists when to names a file already. No symbolic link at
  // either name is followed.
  virtual MaybeError Link(const std::string& from, const std::string& to) = 0;
  // Whether a file stands at path that a run may replace: false for none,
  // true for the user's own regular file with one name. Anything else is
  // refused, never followed: kSymbolicLink, kDirectory, kFifo, kDevice,
  // kNotRegular, kOtherUsersFile, kHardLinked. The directories on the way
  // keep the dictionary's own rules.
  virtual Result<bool> ReplaceableAt(const std::string& path) = 0;
  // The names in the directory that holds path's last component.
  virtual Result<std::vector<std::string>> NamesBeside(
      const std::string& path) = 0;
};

class SystemFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<UpdateLock>> TakeLock(const std::string& path,
                                               bool* about_lock_file) override;
  Result<std::unique_ptr<RandomAccessFile>> OpenForUpdate(
      const std::string& path) override;
  MaybeError KeepModeOf(RandomAccessFile* file,
                        const RandomAccessFile& other) override;
  bool SameFile(const RandomAccessFile& one,
                const RandomAccessFile& other) override;
  Result<bool> NamesFile(const std::string& path,
                         const RandomAccessFile& file) override;
  std::string AbsolutePathNaming(const std::string& path,
                                 const RandomAccessFile& file) override;
  MaybeError Rename(const std::string& from, const std::string& to) override;
  MaybeError Remove(const std::string& path) override;
  MaybeError SyncDirectoryOf(const std::string& path) override;
  MaybeError Link(const std::string& from, const std::string& to) override;
  Result<bool> ReplaceableAt(const std::string& path) override;
  Result<std::vector<std::string>> NamesBeside(
      const std::string& path) override;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_FILE_SYSTEM_H_
