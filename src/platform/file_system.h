// FileSystem: the directory side of the file seam, what a file replaced
// by rename needs: a rename over an existing name, a removal and the sync
// of a directory, besides the files' own ReadAt/WriteAt/Sync (file.h);
// and for the old file kept as a backup, a second name made without a
// copy, the look at what stands at that name and the names beside it.
// The new file itself comes from PathLock::CreateBeside.
//
// SystemFileSystem is the system's; MemoryFileSystem keeps everything in
// memory and can forget, at a simulated power cut, what a disk may lose.
#ifndef MORIVEN_PLATFORM_FILE_SYSTEM_H_
#define MORIVEN_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"

namespace moriven::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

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
  MaybeError Rename(const std::string& from, const std::string& to) override;
  MaybeError Remove(const std::string& path) override;
  MaybeError SyncDirectoryOf(const std::string& path) override;
  MaybeError Link(const std::string& from, const std::string& to) override;
  Result<bool> ReplaceableAt(const std::string& path) override;
  Result<std::vector<std::string>> NamesBeside(
      const std::string& path) override;
};

// Thrown by MemoryFileSystem at the point chosen for a power cut, before
// that change is made.
struct PowerCutStruck {};

// One directory in memory. Each file keeps the bytes a disk holds for sure
// (synced) apart from those written since, per 512-byte sector; the names
// keep the synced directory apart from the creations, renames and
// removals since its last sync. PowerCut keeps a random subset of the
// unsynced sectors of each file (so a block of 2,048 bytes may be torn),
// the synced size or the written one, and a random prefix of the unsynced
// name changes (none: a rename or creation is forgotten).
class MemoryFileSystem : public FileSystem {
 public:
  static constexpr std::size_t kSectorSize = 512;

  // Creates path, which must not exist, readable and writable.
  Result<std::unique_ptr<RandomAccessFile>> CreateExclusive(
      const std::string& path);
  MaybeError Rename(const std::string& from, const std::string& to) override;
  MaybeError Remove(const std::string& path) override;
  MaybeError SyncDirectoryOf(const std::string& path) override;
  // A link is a creation of a name for a file that has one already.
  MaybeError Link(const std::string& from, const std::string& to) override;
  // Every file is the user's own; one with two names is kHardLinked.
  Result<bool> ReplaceableAt(const std::string& path) override;
  // Paths are "DIRECTORY/NAME" or "NAME".
  Result<std::vector<std::string>> NamesBeside(
      const std::string& path) override;

  // A file holding bytes, synced, under a synced name.
  void Put(const std::string& path, const std::string& bytes);
  // The file at path, to read and write; none when no file has that name.
  std::unique_ptr<RandomAccessFile> Open(const std::string& path);
  std::optional<std::string> Contents(const std::string& path) const;

  // Changes so far: every write, truncation, sync, creation, rename,
  // removal and directory sync counts one.
  long changes() const { return changes_; }
  // The change with this number (from 1) throws PowerCutStruck instead of
  // being made; 0: none does.
  void CutAt(long change) { cut_at_ = change; }
  // What the disk holds after a power cut now, chosen by seed.
  void PowerCut(std::uint32_t seed);

 private:
  struct Inode {
    std::string current;
    std::string durable;
    std::set<std::size_t> unsynced_sectors;
  };
  struct NameChange {
    std::string from;  // empty: a creation
    std::string to;    // empty: a removal
    std::shared_ptr<Inode> inode;
  };
  class OpenFile;

  // Counts a change; throws at the chosen one.
  void Change();
  void Apply(const NameChange& change,
             std::map<std::string, std::shared_ptr<Inode>>* names) const;

  std::map<std::string, std::shared_ptr<Inode>> names_;
  std::map<std::string, std::shared_ptr<Inode>> durable_names_;
  std::vector<NameChange> unsynced_names_;
  long changes_ = 0;
  long cut_at_ = 0;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_FILE_SYSTEM_H_
