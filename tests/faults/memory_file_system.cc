/*
 * Keeps files in memory with two versions of everything, the current one and the synced one, so
 * that a power cut can mix them. Names and open files share one inode per file, and name changes
 * queue until the directory is synced. Writes, truncations, syncs and name changes first pass
 * through Change, which counts them and throws at the chosen one; from then on they fail with
 * kPowerOff until PowerCut settles what survived and lets changes start again.
 */
#include "faults/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "platform/path.h"

namespace moriven::faults {
namespace {

using platform::FileError;
using platform::MaybeError;
using platform::RandomAccessFile;
using platform::Result;

constexpr FileError kNoSuchFile{FileProblem::kNotFound, 2, 0};
constexpr FileError kAlreadyThere{FileProblem::kExists, 5, 0};
// What every change gets once the power is off.
constexpr FileError kPowerOff{FileProblem::kOther, 5, 0};

// The directory part of path, as a prefix ("" or ending in '/').
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// A file of the memory file system; its changes count as the system's.
class MemoryFileSystem::OpenFile final : public RandomAccessFile {
 public:
  OpenFile(MemoryFileSystem* system, std::shared_ptr<Inode> inode)
      : system_(system), inode_(std::move(inode)) {}

  Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                             std::size_t n) const override {
    const std::string& bytes = inode_->current;
    // Reading at or past the end gives 0 bytes, not an error, and a read that crosses the end is
    // cut short: 20 bytes at offset 90 of a 100-byte file give 10.
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t count = std::min<std::uint64_t>(n, bytes.size() - offset);
    std::memcpy(buf, bytes.data() + offset, count);
    return count;
  }

  MaybeError WriteAt(std::uint64_t offset, const void* buf,
                     std::size_t n) override {
    if (!system_->Change()) return kPowerOff;
    std::string& bytes = inode_->current;
    if (offset + n > bytes.size()) bytes.resize(offset + n);
    std::memcpy(bytes.data() + offset, buf, n);
    // Marks each sector the write touches: 100 bytes at offset 500 reach byte 599 and mark sectors
    // 0 and 1. The test of n comes first because offset + n - 1 would wrap round for an empty
    // write at offset 0.
    for (std::uint64_t sector = offset / kSectorSize;
         n != 0 && sector <= (offset + n - 1) / kSectorSize; ++sector) {
      inode_->unsynced_sectors.insert(sector);
    }
    return std::nullopt;
  }

  Result<std::uint64_t> Size() const override {
    return std::uint64_t{inode_->current.size()};
  }

  MaybeError Truncate(std::uint64_t size) override {
    if (!system_->Change()) return kPowerOff;
    inode_->current.resize(size);
    return std::nullopt;
  }

  MaybeError Sync() override {
    if (!system_->Change()) return kPowerOff;
    inode_->durable = inode_->current;
    inode_->unsynced_sectors.clear();
    return std::nullopt;
  }

  const Inode* inode() const { return inode_.get(); }

 private:
  MemoryFileSystem* system_;
  std::shared_ptr<Inode> inode_;
};

// The lock of one path: its record names the new file by name and
// identity, as the system's lock file does.
class MemoryFileSystem::Lock final : public platform::UpdateLock {
 public:
  Lock(MemoryFileSystem* system, std::string path)
      : system_(system), path_(std::move(path)) {}
  // Also runs while PowerCutStruck unwinds, so Release makes no counted change. The lock must be
  // destroyed before PowerCut clears struck_, or its release would erase the record.
  ~Lock() override { Release(); }

  void RemoveLeftover() override {
    if (system_->struck_) return;
    auto record = system_->records_.find(path_);
    if (record == system_->records_.end()) return;
    const std::string left = DirectoryOf(path_) + record->second.name;
    auto found = system_->names_.find(left);
    // The identity tells the recorded file from another that has since taken its name, which is
    // left alone. The name can also be missing, as when the cut undid the creation.
    if (found != system_->names_.end() &&
        found->second->identity == record->second.identity) {
      system_->Remove(left);
    }
    // A cut thrown by Remove skips this line, so that the record stays for the next update.
    system_->records_.erase(record);
  }

  Result<std::unique_ptr<RandomAccessFile>> CreateBeside(
      std::string* new_path) override {
    // Made without a name and recorded before it is given one.
    inode_ = system_->NewInode();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name =
          std::string(platform::FileNameOf(path_)) + ".new" +
          (attempt == 0 ? std::string() : std::to_string(attempt));
      new_path_ = DirectoryOf(path_) + name;
      if (system_->names_.contains(new_path_)) continue;
      // Written ahead of the creation, so that a cut on either side of it leaves a record by which
      // RemoveLeftover can find the file. Names in use are passed over without counting a change:
      // with x.new taken, the second attempt tries x.new1.
      system_->records_[path_] = {name, inode_->identity};
      if (!system_->ChangeName({{}, new_path_, inode_})) return kPowerOff;
      *new_path = new_path_;
      return std::unique_ptr<RandomAccessFile>(
          std::make_unique<OpenFile>(system_, inode_));
    }
    return kAlreadyThere;
  }

  MaybeError CheckNewFile() const override {
    auto found = system_->names_.find(new_path_);
    // Once the new file has been renamed into place, its old name is gone; this then reports
    // kReplaced, and RemoveNewFile removes nothing.
    if (found == system_->names_.end() || found->second != inode_) {
      return FileError{FileProblem::kReplaced, 5, 0};
    }
    return std::nullopt;
  }

  void RemoveNewFile() override {
    if (!CheckNewFile()) system_->Remove(new_path_);
    new_path_.clear();
  }

  void Release() override {
    // A power cut leaves the record for the next update.
    if (released_ || system_->struck_) return;
    // Keeps the destructor, after an explicit Release, from freeing the path again while a later
    // lock may hold it.
    released_ = true;
    system_->records_.erase(path_);
    system_->held_.erase(path_);
  }

 private:
  MemoryFileSystem* system_;
  std::string path_;
  std::string new_path_;
  std::shared_ptr<Inode> inode_;
  bool released_ = false;
};

bool MemoryFileSystem::Change() {
  if (struck_) return false;
  // The count is raised before the comparison, so the first change is number 1 and a cut_at_ of 0
  // matches none. PowerCut does not reset the count, so a later CutAt must allow for the changes
  // already made.
  if (++changes_ == cut_at_) {
    struck_ = true;
    throw PowerCutStruck{};
  }
  return true;
}

std::shared_ptr<MemoryFileSystem::Inode> MemoryFileSystem::NewInode() {
  auto inode = std::make_shared<Inode>();
  inode->identity = ++identities_;
  return inode;
}

bool MemoryFileSystem::ChangeName(NameChange change) {
  // Comes first so that a struck change reaches neither names_ nor the queue that PowerCut
  // replays.
  if (!Change()) return false;
  Apply(change, &names_);
  unsynced_names_.push_back(std::move(change));
  return true;
}

const MemoryFileSystem::Inode* MemoryFileSystem::InodeOf(
    const RandomAccessFile& file) {
  const auto* open = dynamic_cast<const OpenFile*>(&file);
  return open == nullptr ? nullptr : open->inode();
}

Result<std::unique_ptr<platform::UpdateLock>> MemoryFileSystem::TakeLock(
    const std::string& path, bool* about_lock_file) {
  *about_lock_file = false;
  if (!held_.insert(path).second) {
    *about_lock_file = true;
    return FileError{FileProblem::kLocked, 5, 0};
  }
  return std::unique_ptr<platform::UpdateLock>(
      std::make_unique<Lock>(this, path));
}

Result<std::unique_ptr<RandomAccessFile>> MemoryFileSystem::OpenForUpdate(
    const std::string& path) {
  auto found = names_.find(path);
  if (found == names_.end()) return kNoSuchFile;
  return std::unique_ptr<RandomAccessFile>(
      std::make_unique<OpenFile>(this, found->second));
}

bool MemoryFileSystem::SameFile(const RandomAccessFile& one,
                                const RandomAccessFile& other) {
  const Inode* first = InodeOf(one);
  // InodeOf gives null for a file of another class, so two such files must not count as the same.
  return first != nullptr && first == InodeOf(other);
}

Result<bool> MemoryFileSystem::NamesFile(const std::string& path,
                                         const RandomAccessFile& file) {
  auto found = names_.find(path);
  return found != names_.end() && found->second.get() == InodeOf(file);
}

MaybeError MemoryFileSystem::Rename(const std::string& from,
                                    const std::string& to) {
  auto found = names_.find(from);
  if (found == names_.end()) return kNoSuchFile;
  // The change takes its own reference to the inode before Apply erases the old name. A file
  // already at the new name loses it in the same counted change, so no cut can fall between the
  // two.
  if (!ChangeName({from, to, found->second})) return kPowerOff;
  return std::nullopt;
}

MaybeError MemoryFileSystem::Remove(const std::string& path) {
  auto found = names_.find(path);
  if (found == names_.end()) return kNoSuchFile;
  if (!ChangeName({path, {}, found->second})) return kPowerOff;
  return std::nullopt;
}

MaybeError MemoryFileSystem::SyncDirectoryOf(const std::string&) {
  if (!Change()) return kPowerOff;
  // Settles the names of every directory, whatever the path, but no file's bytes: a synced name
  // can still lead to a file whose content PowerCut tears.
  durable_names_ = names_;
  unsynced_names_.clear();
  return std::nullopt;
}

MaybeError MemoryFileSystem::Link(const std::string& from,
                                  const std::string& to) {
  auto found = names_.find(from);
  if (found == names_.end()) return kNoSuchFile;
  if (names_.contains(to)) return kAlreadyThere;
  if (!ChangeName({{}, to, found->second})) return kPowerOff;
  return std::nullopt;
}

Result<bool> MemoryFileSystem::ReplaceableAt(const std::string& path) {
  auto found = names_.find(path);
  if (found == names_.end()) return false;
  const auto names = std::count_if(
      names_.begin(), names_.end(),
      [&](const auto& entry) { return entry.second == found->second; });
  if (names != 1) return FileError{FileProblem::kHardLinked, 5, 0};
  return true;
}

Result<std::vector<std::string>> MemoryFileSystem::NamesBeside(
    const std::string& path) {
  const std::string directory = DirectoryOf(path);
  std::vector<std::string> names;
  for (const auto& [name, inode] : names_) {
    // For d/a the prefix is d/, so d/a.new is listed as a.new and d/e/f is left out.
    if (name.starts_with(directory) &&
        name.find('/', directory.size()) == std::string::npos) {
      names.push_back(name.substr(directory.size()));
    }
  }
  return names;
}

void MemoryFileSystem::Apply(
    const NameChange& change,
    std::map<std::string, std::shared_ptr<Inode>>* names) {
  // Erasing before inserting keeps a rename of a name to itself from losing the file.
  if (!change.from.empty()) names->erase(change.from);
  if (!change.to.empty()) (*names)[change.to] = change.inode;
}

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  auto inode = NewInode();
  inode->current = bytes;
  inode->durable = bytes;
  names_[path] = inode;
  durable_names_[path] = inode;
}

std::optional<std::string> MemoryFileSystem::Contents(
    const std::string& path) const {
  auto found = names_.find(path);
  if (found == names_.end()) return std::nullopt;
  return found->second->current;
}

std::vector<std::string> MemoryFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, inode] : names_) names.push_back(name);
  return names;
}

void MemoryFileSystem::PowerCut(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto coin = [&] { return (random() & 1) != 0; };
  // The name changes since the directory's last sync reach the disk in
  // their order, up to a point.
  const std::size_t kept_changes = random() % (unsynced_names_.size() + 1);
  std::map<std::string, std::shared_ptr<Inode>> names = durable_names_;
  // With 3 queued changes, 0 to 3 of them are replayed on the synced names. Going in order, a
  // queued rename cannot survive without the queued creation before it.
  for (std::size_t i = 0; i < kept_changes; ++i) {
    Apply(unsynced_names_[i], &names);
  }
  // Each file: the synced size or the written one, and of each sector
  // written since the sync, the new bytes or the old.
  std::set<Inode*> done;
  for (auto& [name, inode] : names) {
    if (!done.insert(inode.get()).second) continue;
    std::string kept = inode->durable;
    const std::size_t size =
        coin() ? inode->current.size() : inode->durable.size();
    // Makes room for the longer version, so that every copied sector fits; bytes the synced file
    // never had start as zeros. If 512 synced bytes grew to 1024, keeping the new size but losing
    // sector 1 leaves 512 zeros at the end.
    kept.resize(std::max(kept.size(), inode->current.size()));
    for (std::size_t sector : inode->unsynced_sectors) {
      const std::size_t start = sector * kSectorSize;
      if (start >= inode->current.size() || !coin()) continue;
      const std::size_t length =
          std::min(kSectorSize, inode->current.size() - start);
      std::memcpy(kept.data() + start, inode->current.data() + start, length);
    }
    kept.resize(size);
    inode->current = kept;
    inode->durable = kept;
    inode->unsynced_sectors.clear();
  }
  names_ = names;
  durable_names_ = names;
  unsynced_names_.clear();
  // Only the locks are dropped: records_ stays, since RemoveLeftover needs it in the next update.
  held_.clear();
  cut_at_ = 0;
  struck_ = false;
}

}  // namespace moriven::faults
