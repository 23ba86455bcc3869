#include "platform/file_system.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace moriven::platform {
namespace {

constexpr FileError kNoSuchFile{FileProblem::kNotFound, 2, 0};
constexpr FileError kAlreadyThere{FileProblem::kExists, 5, 0};

}  // namespace

// A file of the memory file system; its changes count as the system's.
class MemoryFileSystem::OpenFile : public RandomAccessFile {
 public:
  OpenFile(MemoryFileSystem* system, std::shared_ptr<Inode> inode)
      : system_(system), inode_(std::move(inode)) {}

  Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                             std::size_t n) const override {
    const std::string& bytes = inode_->current;
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t count = std::min<std::uint64_t>(n, bytes.size() - offset);
    std::memcpy(buf, bytes.data() + offset, count);
    return count;
  }

  MaybeError WriteAt(std::uint64_t offset, const void* buf,
                     std::size_t n) override {
    system_->Change();
    std::string& bytes = inode_->current;
    if (offset + n > bytes.size()) bytes.resize(offset + n);
    std::memcpy(bytes.data() + offset, buf, n);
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
    system_->Change();
    inode_->current.resize(size);
    return std::nullopt;
  }

  MaybeError Sync() override {
    system_->Change();
    inode_->durable = inode_->current;
    inode_->unsynced_sectors.clear();
    return std::nullopt;
  }

 private:
  MemoryFileSystem* system_;
  std::shared_ptr<Inode> inode_;
};

void MemoryFileSystem::Change() {
  if (++changes_ == cut_at_) throw PowerCutStruck{};
}

Result<std::unique_ptr<RandomAccessFile>> MemoryFileSystem::CreateExclusive(
    const std::string& path) {
  if (names_.contains(path)) return kAlreadyThere;
  Change();
  auto inode = std::make_shared<Inode>();
  names_[path] = inode;
  unsynced_names_.push_back({{}, path, inode});
  return std::unique_ptr<RandomAccessFile>(
      std::make_unique<OpenFile>(this, inode));
}

MaybeError MemoryFileSystem::Rename(const std::string& from,
                                    const std::string& to) {
  auto found = names_.find(from);
  if (found == names_.end()) return kNoSuchFile;
  Change();
  NameChange change{from, to, found->second};
  Apply(change, &names_);
  unsynced_names_.push_back(std::move(change));
  return std::nullopt;
}

MaybeError MemoryFileSystem::Remove(const std::string& path) {
  auto found = names_.find(path);
  if (found == names_.end()) return kNoSuchFile;
  Change();
  NameChange change{path, {}, found->second};
  Apply(change, &names_);
  unsynced_names_.push_back(std::move(change));
  return std::nullopt;
}

MaybeError MemoryFileSystem::SyncDirectoryOf(const std::string&) {
  Change();
  durable_names_ = names_;
  unsynced_names_.clear();
  return std::nullopt;
}

MaybeError MemoryFileSystem::Link(const std::string& from,
                                  const std::string& to) {
  auto found = names_.find(from);
  if (found == names_.end()) return kNoSuchFile;
  if (names_.contains(to)) return kAlreadyThere;
  Change();
  NameChange change{{}, to, found->second};
  Apply(change, &names_);
  unsynced_names_.push_back(std::move(change));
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
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::vector<std::string> names;
  for (const auto& [name, inode] : names_) {
    if (name.starts_with(directory) &&
        name.find('/', directory.size()) == std::string::npos) {
      names.push_back(name.substr(directory.size()));
    }
  }
  return names;
}

void MemoryFileSystem::Apply(
    const NameChange& change,
    std::map<std::string, std::shared_ptr<Inode>>* names) const {
  if (!change.from.empty()) names->erase(change.from);
  if (!change.to.empty()) (*names)[change.to] = change.inode;
}

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  auto inode = std::make_shared<Inode>();
  inode->current = bytes;
  inode->durable = bytes;
  names_[path] = inode;
  durable_names_[path] = inode;
}

std::unique_ptr<RandomAccessFile> MemoryFileSystem::Open(
    const std::string& path) {
  auto found = names_.find(path);
  if (found == names_.end()) return nullptr;
  return std::make_unique<OpenFile>(this, found->second);
}

std::optional<std::string> MemoryFileSystem::Contents(
    const std::string& path) const {
  auto found = names_.find(path);
  if (found == names_.end()) return std::nullopt;
  return found->second->current;
}

void MemoryFileSystem::PowerCut(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto coin = [&] { return (random() & 1) != 0; };
  // The name changes since the directory's last sync reach the disk in
  // their order, up to a point.
  const std::size_t kept_changes = random() % (unsynced_names_.size() + 1);
  std::map<std::string, std::shared_ptr<Inode>> names = durable_names_;
  for (std::size_t i = 0; i < kept_changes; ++i)
    Apply(unsynced_names_[i], &names);
  // Each file: the synced size or the written one, and of each sector
  // written since the sync, the new bytes or the old.
  std::set<Inode*> done;
  for (auto& [name, inode] : names) {
    if (!done.insert(inode.get()).second) continue;
    std::string kept = inode->durable;
    const std::size_t size =
        coin() ? inode->current.size() : inode->durable.size();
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
  cut_at_ = 0;
}

}  // namespace moriven::platform
