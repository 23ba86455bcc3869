#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/lock_record.h"
#include "platform/path_lock.h"
#include "platform/shared_directory_posix.h"

namespace moriven::platform {
namespace {

// A refusal the system did not make: access denied.
FileError Refused(FileProblem problem) { return {problem, 5}; }

// The directory part of path, as a prefix ("" or ending in '/'), and its
// last component.
struct SplitPath {
  std::string directory;
  std::string name;
};

SplitPath Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The directory that holds path's last component, opened for lookups
// (O_PATH) through the same walk as the dictionary's own opens; an
// invalid descriptor when the walk refuses or fails (errno set).
File OpenDirectoryOf(const std::string& path) {
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) {
    errno =
        holding.error().system_code != 0 ? holding.error().system_code : EACCES;
    return File();
  }
  return std::move(holding.value().directory);
}

// Which file a name stood for: its device and inode, and a second witness
// that a reuse of the inode's number changes: the birth time, where the
// file system keeps one, else the change time.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  char witness = 'c';  // 'b' birth time, 'c' change time
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  bool operator==(const Identity&) const = default;
};

// What statx tells of the file name names in dir_fd ("" with
// AT_EMPTY_PATH: dir_fd itself), no link followed.
struct Seen {
  Identity identity;
  mode_t mode = 0;
  uid_t owner = 0;
  std::uint32_t links = 0;
};

std::optional<Seen> Look(int dir_fd, const char* name, int flags = 0) {
  struct statx sx;
  if (::statx(dir_fd, name, flags | AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO |
                  STATX_CTIME | STATX_BTIME,
              &sx) != 0) {
    return std::nullopt;
  }
  Seen seen;
  seen.identity.device =
      (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  seen.identity.inode = sx.stx_ino;
  const bool born = (sx.stx_mask & STATX_BTIME) != 0;
  const struct statx_timestamp& time = born ? sx.stx_btime : sx.stx_ctime;
  seen.identity.witness = born ? 'b' : 'c';
  seen.identity.seconds = time.tv_sec;
  seen.identity.nanoseconds = time.tv_nsec;
  seen.mode = sx.stx_mode;
  seen.owner = sx.stx_uid;
  seen.links = sx.stx_nlink;
  return seen;
}

// "DEVICE INODE WITNESS SECONDS NANOSECONDS", the record's second line.
std::string IdentityText(const Identity& identity) {
  return std::to_string(identity.device) + " " +
         std::to_string(identity.inode) + " " + identity.witness + " " +
         std::to_string(identity.seconds) + " " +
         std::to_string(identity.nanoseconds);
}

std::optional<Identity> ParseIdentity(std::string_view text) {
  Identity identity;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  auto number = [&](auto* value, bool last) {
    const auto parsed = std::from_chars(at, end, *value);
    if (parsed.ec != std::errc()) return false;
    at = parsed.ptr;
    if (last) return at == end;
    if (at == end || *at != ' ') return false;
    ++at;
    return true;
  };
  if (!number(&identity.device, false) || !number(&identity.inode, false)) {
    return std::nullopt;
  }
  if (end - at < 2 || (*at != 'b' && *at != 'c') || at[1] != ' ') {
    return std::nullopt;
  }
  identity.witness = *at;
  at += 2;
  if (!number(&identity.seconds, false) ||
      !number(&identity.nanoseconds, true)) {
    return std::nullopt;
  }
  return identity;
}

// The lock file's whole text, when it is no longer than a record can be.
std::optional<std::string> LockFileText(int lock_fd) {
  struct stat st;
  if (::fstat(lock_fd, &st) != 0 ||
      st.st_size > static_cast<off_t>(kMaxLockRecordSize)) {
    return std::nullopt;
  }
  char text[kMaxLockRecordSize + 1];
  const ssize_t got = ::pread(lock_fd, text, sizeof text, 0);
  if (got < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(got));
}

// What the lock file holds; a record's lines go to *record.
LockText ReadLock(int lock_fd, const std::string& dictionary,
                  LockRecord* record) {
  const std::optional<std::string> text = LockFileText(lock_fd);
  if (!text) return LockText::kForeign;
  return ReadLockText(*text, Split(dictionary).name + ".new", "/", record);
}

// The record names a file that is still there and is that file, with
// owner as its owner and one link.
bool StillRecordedFile(int dir_fd, const LockRecord& record, uid_t owner) {
  const std::optional<Identity> recorded = ParseIdentity(record.identity);
  const std::optional<Seen> seen = Look(dir_fd, record.name.c_str());
  return recorded && seen && S_ISREG(seen->mode) && seen->owner == owner &&
         seen->links == 1 && seen->identity == *recorded;
}

// Replaces the lock file's record: written over the one before, then cut
// to its length. A record grows by its identity, or by its name's number,
// and shrinks only to a prefix of itself, so that a run killed in between
// leaves a record, never an empty or a mixed one.
MaybeError WriteRecord(int lock_fd, const LockRecord& record) {
  const std::string text = LockRecordText(record);
  struct stat st;
  if (::pwrite(lock_fd, text.data(), text.size(), 0) !=
          static_cast<ssize_t>(text.size()) ||
      ::fstat(lock_fd, &st) != 0) {
    return LastFileError();
  }
  if (st.st_size > static_cast<off_t>(text.size()) &&
      ::ftruncate(lock_fd, static_cast<off_t>(text.size())) != 0) {
    return LastFileError();
  }
  return std::nullopt;
}

// The record of the file open at fd under name, with its identity.
std::optional<LockRecord> RecordOfFile(const std::string& name, int fd) {
  const std::optional<Seen> seen = Look(fd, "", AT_EMPTY_PATH);
  if (!seen) return std::nullopt;
  return LockRecord{name, IdentityText(seen->identity)};
}

// name in dir_fd names the file open at fd.
bool NameHoldsFile(int dir_fd, const std::string& name, int fd) {
  struct stat there, open;
  return ::fstatat(dir_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && there.st_dev == open.st_dev &&
         there.st_ino == open.st_ino;
}

}  // namespace

MaybeError File::Sync() {
  for (;;) {
    if (::fsync(fd_) == 0) return std::nullopt;
    if (errno != EINTR) return LastFileError();
  }
}

MaybeError File::KeepModeOf(const File& other) {
  struct stat st;
  if (::fstat(other.fd_, &st) != 0) return LastFileError();
  if (::fchmod(fd_, st.st_mode & 07777) != 0) return LastFileError();
  return std::nullopt;
}

MaybeError File::CopyFrom(const RandomAccessFile& source) {
  const auto* file = dynamic_cast<const File*>(&source);
  if (file == nullptr) return RandomAccessFile::CopyFrom(source);
  if (MaybeError error = Truncate(0)) return error;
  const Result<std::uint64_t> size = file->Size();
  if (!size.ok()) return size.error();
  loff_t from = 0, to = 0;
  while (static_cast<std::uint64_t>(from) < size.value()) {
    const ssize_t copied =
        ::copy_file_range(file->fd_, &from, fd_, &to,
                          static_cast<std::size_t>(
                              size.value() - static_cast<std::uint64_t>(from)),
                          0);
    if (copied > 0) continue;
    if (copied == 0) break;  // the source got shorter
    if (errno == EINTR) continue;
    // Two file systems, or one that cannot: byte by byte, from the start.
    if (from == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                      errno == EOPNOTSUPP)) {
      return RandomAccessFile::CopyFrom(source);
    }
    return LastFileError();
  }
  return std::nullopt;
}

MaybeError SystemFileSystem::Rename(const std::string& from,
                                    const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return LastFileError();
}

MaybeError SystemFileSystem::Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::nullopt;
  return LastFileError();
}

MaybeError SystemFileSystem::SyncDirectoryOf(const std::string& path) {
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) return holding.error();
  // A descriptor for lookups only cannot be synced: the directory itself.
  File directory(::openat(holding.value().directory.fd_, ".",
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return LastFileError();
  return directory.Sync();
}

MaybeError SystemFileSystem::Link(const std::string& from,
                                  const std::string& to) {
  Result<HoldingDirectory> from_directory = OpenHoldingDirectory(from);
  if (!from_directory.ok()) return from_directory.error();
  Result<HoldingDirectory> to_directory = OpenHoldingDirectory(to);
  if (!to_directory.ok()) return to_directory.error();
  // Without AT_SYMLINK_FOLLOW a link at from is linked, not its target.
  if (::linkat(from_directory.value().directory.fd_,
               from_directory.value().name.c_str(),
               to_directory.value().directory.fd_,
               to_directory.value().name.c_str(), 0) == 0) {
    return std::nullopt;
  }
  return LastFileError();
}

Result<bool> SystemFileSystem::NamesFile(const std::string& path,
                                         const RandomAccessFile& file) {
  const auto* open = dynamic_cast<const File*>(&file);
  if (open == nullptr) return false;
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) return holding.error();
  return NameHoldsFile(holding.value().directory.fd_, holding.value().name,
                       open->fd_);
}

Result<bool> SystemFileSystem::ReplaceableAt(const std::string& path) {
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) return holding.error();
  struct stat st;
  if (::fstatat(holding.value().directory.fd_, holding.value().name.c_str(),
                &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return LastFileError();
  }
  if (S_ISLNK(st.st_mode)) return Refused(FileProblem::kSymbolicLink);
  if (S_ISDIR(st.st_mode)) return Refused(FileProblem::kDirectory);
  if (S_ISFIFO(st.st_mode)) return Refused(FileProblem::kFifo);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    return Refused(FileProblem::kDevice);
  }
  if (!S_ISREG(st.st_mode)) return Refused(FileProblem::kNotRegular);
  if (st.st_uid != ::geteuid()) return Refused(FileProblem::kOtherUsersFile);
  if (st.st_nlink != 1) return Refused(FileProblem::kHardLinked);
  return true;
}

Result<std::vector<std::string>> SystemFileSystem::NamesBeside(
    const std::string& path) {
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) return holding.error();
  const int fd = ::openat(holding.value().directory.fd_, ".",
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastFileError();
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    const FileError error = LastFileError();
    ::close(fd);
    return error;
  }
  std::vector<std::string> names;
  while (const struct dirent* entry = ::readdir(directory)) {
    names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  return names;
}

Result<PathLock> PathLock::Take(const std::string& path,
                                bool* about_lock_file) {
  PathLock lock;
  lock.path_ = path;
  lock.lock_path_ = LockPathOf(path);
  const std::string name = Split(lock.lock_path_).name;
  *about_lock_file = false;
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) return holding.error();
  const File& directory = holding.value().directory;
  // A lock file removed by the run that held it, between this run's open
  // and its lock, is opened again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // What stands at the lock's name, or the name itself, is what a
    // failure is about; a lock that cannot be made is the directory's.
    struct stat seen;
    *about_lock_file =
        ::fstatat(directory.fd_, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0;
    if (*about_lock_file) {
      if (S_ISLNK(seen.st_mode)) return Refused(FileProblem::kSymbolicLink);
      if (!S_ISREG(seen.st_mode)) return Refused(FileProblem::kNotRegular);
    }
    File file(::openat(
        directory.fd_, name.c_str(),
        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
        0600));
    if (!file.is_open()) {
      if (errno == ENAMETOOLONG) *about_lock_file = true;
      return LastFileError();
    }
    *about_lock_file = true;
    struct stat st;
    if (::fstat(file.fd_, &st) != 0) return LastFileError();
    if (!S_ISREG(st.st_mode)) return Refused(FileProblem::kNotRegular);
    if (st.st_uid != ::geteuid()) return Refused(FileProblem::kOtherUsersFile);
    if (st.st_nlink != 1) return Refused(FileProblem::kHardLinked);
    if (MaybeError error = file.TryLock()) return *error;
    struct stat now;
    if (::fstatat(directory.fd_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      // Only a lock file is ever written or removed: empty, or a record.
      LockRecord record;
      if (ReadLock(file.fd_, path, &record) == LockText::kForeign) {
        return Refused(FileProblem::kNotALock);
      }
      lock.file_ = std::move(file);
      return lock;
    }
  }
  return Refused(FileProblem::kLocked);
}

void PathLock::RemoveLeftover() {
  LockRecord record;
  if (ReadLock(file_.fd_, path_, &record) != LockText::kRecord) return;
  File directory = OpenDirectoryOf(path_);
  if (!directory.is_open()) return;
  if (StillRecordedFile(directory.fd_, record, ::geteuid())) {
    ::unlinkat(directory.fd_, record.name.c_str(), 0);
  }
  // A record that stays names a file no longer there, which the next run
  // finds gone and leaves.
  if (::ftruncate(file_.fd_, 0) != 0) return;
}

Result<std::unique_ptr<RandomAccessFile>> PathLock::CreateBeside(
    std::string* new_path) {
  const SplitPath split = Split(path_);
  File directory = OpenDirectoryOf(path_);
  if (!directory.is_open()) return LastFileError();
  // Made without a name and recorded before it is given one, so that a
  // run killed at any point leaves no new file the record does not name.
  // A file system without nameless files, or a system without /proc to
  // name one through, gets a named one.
  File file(::openat(directory.fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  bool nameless = file.is_open();
  // A name another file holds (the new file of a run whose record was
  // lost, something of the user's) is passed over, not taken.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = split.name + ".new";
    if (attempt != 0) name += std::to_string(attempt);
    if (nameless) {
      const std::optional<LockRecord> record = RecordOfFile(name, file.fd_);
      if (!record) return LastFileError();
      if (MaybeError error = WriteRecord(file_.fd_, *record)) return *error;
      const std::string self = "/proc/self/fd/" + std::to_string(file.fd_);
      if (::linkat(AT_FDCWD, self.c_str(), directory.fd_, name.c_str(),
                   AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) continue;
        if (errno != ENOENT) return LastFileError();
        file.Close();  // no /proc: the same name, made the named way
        nameless = false;
      }
    }
    if (!nameless) {
      // The record names the file before it is made, and gains its
      // identity once it is: a run killed in between leaves a record
      // that proves nothing, and the file is left alone.
      if (MaybeError error = WriteRecord(file_.fd_, {name, {}})) return *error;
      file = File(::openat(
          directory.fd_, name.c_str(),
          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
      if (!file.is_open()) {
        if (errno == EEXIST) continue;
        return LastFileError();
      }
      const std::optional<LockRecord> record = RecordOfFile(name, file.fd_);
      MaybeError error =
          record ? WriteRecord(file_.fd_, *record) : LastFileError();
      if (error) {
        ::unlinkat(directory.fd_, name.c_str(), 0);
        return *error;
      }
    }
    // Held until the end, so that its name is checked against the file
    // itself, whose inode cannot be another's meanwhile.
    new_file_ = File(::fcntl(file.fd_, F_DUPFD_CLOEXEC, 0));
    if (!new_file_.is_open()) {
      const FileError error = LastFileError();
      ::unlinkat(directory.fd_, name.c_str(), 0);
      return error;
    }
    new_name_ = name;
    *new_path = split.directory + name;
    return std::unique_ptr<RandomAccessFile>(
        std::make_unique<File>(std::move(file)));
  }
  return Refused(FileProblem::kExists);
}

MaybeError PathLock::CheckNewFile() const {
  File directory = OpenDirectoryOf(path_);
  if (!directory.is_open()) return LastFileError();
  if (!NameHoldsFile(directory.fd_, new_name_, new_file_.fd_)) {
    return Refused(FileProblem::kReplaced);
  }
  return std::nullopt;
}

void PathLock::RemoveNewFile() {
  if (new_name_.empty()) return;
  File directory = OpenDirectoryOf(path_);
  if (directory.is_open() &&
      NameHoldsFile(directory.fd_, new_name_, new_file_.fd_)) {
    ::unlinkat(directory.fd_, new_name_.c_str(), 0);
  }
  new_name_.clear();
  new_file_.Close();
}

void PathLock::Release() {
  new_name_.clear();
  new_file_.Close();
  if (!file_.is_open()) return;
  File directory = OpenDirectoryOf(path_);
  const std::string name = Split(lock_path_).name;
  struct stat st, now;
  if (directory.is_open() && ::fstat(file_.fd_, &st) == 0 &&
      ::fstatat(directory.fd_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
    ::unlinkat(directory.fd_, name.c_str(), 0);
  }
  file_.Close();
}

std::optional<PathLock::InterruptedChange> PathLock::InterruptedChangeOf(
    const std::string& path) {
  const std::string lock_path = PathLock::LockPathOf(path);
  File lock(::open(lock_path.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!lock.is_open() || ::fstat(lock.fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  // A run that holds the lock is still changing the dictionary.
  if (::flock(lock.fd_, LOCK_SH | LOCK_NB) != 0) return std::nullopt;
  LockRecord record;
  if (ReadLock(lock.fd_, path, &record) != LockText::kRecord) {
    return std::nullopt;
  }
  File directory = OpenDirectoryOf(path);
  if (!directory.is_open()) return std::nullopt;
  const std::string left = Split(path).directory + record.name;
  if (StillRecordedFile(directory.fd_, record, st.st_uid)) {
    return PathLock::InterruptedChange{left, true};
  }
  // Named before it was made, never proven: perhaps that run's, perhaps
  // the user's.
  const std::optional<Seen> seen = Look(directory.fd_, record.name.c_str());
  if (record.identity.empty() && seen && S_ISREG(seen->mode) &&
      seen->owner == st.st_uid) {
    return PathLock::InterruptedChange{left, false};
  }
  return std::nullopt;
}

}  // namespace moriven::platform
