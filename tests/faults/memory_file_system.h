// A file system in memory for the power-cut tests: one directory of files
// that can forget, at a simulated power cut, what a disk may lose. The
// program's own update (dictionary/update.h) runs on it unchanged.
#ifndef MORIVEN_TESTS_FAULTS_MEMORY_FILE_SYSTEM_H_
#define MORIVEN_TESTS_FAULTS_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"

namespace moriven::faults {

// Thrown by MemoryFileSystem at the point chosen for a power cut, before
// that change is made.
struct PowerCutStruck {};

// Each file keeps the bytes a disk holds for sure (synced) apart from those
// written since, per 512-byte sector; the names keep the synced directory
// apart from the creations, renames and removals since its last sync.
// PowerCut keeps a random subset of the unsynced sectors of each file (so
// a block of 2,048 bytes may be torn), the synced size or the written one,
// and a random prefix of the unsynced name changes (none: a rename or
// creation is forgotten).
//
// The lock keeps its record (the new file's name and identity) apart from
// the files, as a record the next update reads whatever the cut: the
// lock's file is no file of the dictionary's.
class MemoryFileSystem : public platform::FileSystem {
 public:
  static constexpr std::size_t kSectorSize = 512;

  platform::Result<std::unique_ptr<platform::UpdateLock>> TakeLock(
      const std::string& path, bool* about_lock_file) override;
  platform::Result<std::unique_ptr<platform::RandomAccessFile>> OpenForUpdate(
      const std::string& path) override;
  // Every file is the user's own and has no permission bits.
  platform::MaybeError KeepModeOf(platform::RandomAccessFile*,
                                  const platform::RandomAccessFile&) override {
    return std::nullopt;
  }
  bool SameFile(const platform::RandomAccessFile& one,
                const platform::RandomAccessFile& other) override;
  platform::Result<bool> NamesFile(
      const std::string& path, const platform::RandomAccessFile& file) override;
  std::string AbsolutePathNaming(const std::string& path,
                                 const platform::RandomAccessFile&) override {
    return path;
  }
  platform::MaybeError Rename(const std::string& from,
                              const std::string& to) override;
  platform::MaybeError Remove(const std::string& path) override;
  platform::MaybeError SyncDirectoryOf(const std::string& path) override;
  // A link is a creation of a name for a file that has one already.
  platform::MaybeError Link(const std::string& from,
                            const std::string& to) override;
  // Every file is the user's own; one with two names is kHardLinked.
  platform::Result<bool> ReplaceableAt(const std::string& path) override;
  // Paths are "DIRECTORY/NAME" or "NAME".
  platform::Result<std::vector<std::string>> NamesBeside(
      const std::string& path) override;

  // A file holding bytes, synced, under a synced name.
  void Put(const std::string& path, const std::string& bytes);
  std::optional<std::string> Contents(const std::string& path) const;
  // The names there are, of every file.
  std::vector<std::string> Names() const;

  // Changes so far: every write, truncation, sync, creation, rename,
  // removal and directory sync counts one.
  long changes() const { return changes_; }
  // The change with this number (from 1) throws PowerCutStruck instead of
  // being made, and no change is made after it; 0: none does.
  void CutAt(long change) { cut_at_ = change; }
  // What the disk holds after a power cut now, chosen by seed; the lock
  // any update held is gone.
  void PowerCut(std::uint32_t seed);

 private:
  struct Inode {
    long identity = 0;
    std::string current;
    std::string durable;
    std::set<std::size_t> unsynced_sectors;
  };
  struct NameChange {
    std::string from;  // empty: a creation
    std::string to;    // empty: a removal
    std::shared_ptr<Inode> inode;
  };
  struct Record {
    std::string name;
    long identity = 0;
  };
  class OpenFile;
  class Lock;

  // Counts a change; throws at the chosen one. Once that one has struck,
  // nothing changes (false) until PowerCut.
  bool Change();
  std::shared_ptr<Inode> NewInode();
  bool ChangeName(NameChange change);
  static void Apply(const NameChange& change,
                    std::map<std::string, std::shared_ptr<Inode>>* names);
  static const Inode* InodeOf(const platform::RandomAccessFile& file);

  std::map<std::string, std::shared_ptr<Inode>> names_;
  std::map<std::string, std::shared_ptr<Inode>> durable_names_;
  std::vector<NameChange> unsynced_names_;
  std::map<std::string, Record> records_;  // by the dictionary's path
  std::set<std::string> held_;             // paths whose lock is taken
  long changes_ = 0;
  long cut_at_ = 0;
  bool struck_ = false;
  long identities_ = 0;
};

}  // namespace moriven::faults

#endif  // MORIVEN_TESTS_FAULTS_MEMORY_FILE_SYSTEM_H_
