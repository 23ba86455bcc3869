#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "platform/file.h"
#include "platform/file_system.h"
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

// Which file a name stood for.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};

std::string RecordOf(const std::string& name, const struct stat& st) {
  return name + "\n" + std::to_string(st.st_dev) + " " +
         std::to_string(st.st_ino) + "\n";
}

// The new file's name and identity as the lock file records them.
struct Record {
  std::string name;
  Identity identity;
};

std::optional<Record> ReadRecord(int lock_fd, const std::string& dictionary) {
  char text[512];
  const ssize_t got = ::pread(lock_fd, text, sizeof text, 0);
  if (got <= 0) return std::nullopt;
  const std::string_view record(text, static_cast<std::size_t>(got));
  const std::size_t line_end = record.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  Record result;
  result.name = std::string(record.substr(0, line_end));
  // Only a name made from the dictionary's own, in its directory.
  const std::string own_prefix = Split(dictionary).name + ".new";
  if (!result.name.starts_with(own_prefix) ||
      result.name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  const char* at = record.data() + line_end + 1;
  const char* end = record.data() + record.size();
  unsigned long long device = 0, inode = 0;
  auto parsed = std::from_chars(at, end, device);
  if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ' ') {
    return std::nullopt;
  }
  parsed = std::from_chars(parsed.ptr + 1, end, inode);
  if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != '\n') {
    return std::nullopt;
  }
  result.identity = {static_cast<dev_t>(device), static_cast<ino_t>(inode)};
  return result;
}

// The record names a file that is still there and is that file, with uid
// as its owner.
bool StillRecordedFile(int dir_fd, const Record& record, uid_t owner) {
  struct stat st;
  return ::fstatat(dir_fd, record.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         S_ISREG(st.st_mode) && st.st_uid == owner && st.st_nlink == 1 &&
         st.st_dev == record.identity.device &&
         st.st_ino == record.identity.inode;
}

}  // namespace

Status File::Sync() const {
  for (;;) {
    if (::fsync(fd_) == 0) return std::nullopt;
    if (errno != EINTR) return LastFileError();
  }
}

Status File::KeepModeOf(const File& other) const {
  struct stat st;
  if (::fstat(other.fd_, &st) != 0) return LastFileError();
  if (::fchmod(fd_, st.st_mode & 07777) != 0) return LastFileError();
  return std::nullopt;
}

Status File::CopyFrom(const RandomAccessFile& source) const {
  const auto* file = dynamic_cast<const File*>(&source);
  if (file == nullptr) return RandomAccessFile::CopyFrom(source);
  if (Status error = Truncate(0)) return error;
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

Status SystemFileSystem::Rename(const std::string& from,
                                const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return LastFileError();
}

Status SystemFileSystem::Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::nullopt;
  return LastFileError();
}

Status SystemFileSystem::SyncDirectoryOf(const std::string& path) {
  Result<HoldingDirectory> holding = OpenHoldingDirectory(path);
  if (!holding.ok()) return holding.error();
  // A descriptor for lookups only cannot be synced: the directory itself.
  File directory(::openat(holding.value().directory.fd_, ".",
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return LastFileError();
  return directory.Sync();
}

Status SystemFileSystem::Link(const std::string& from, const std::string& to) {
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
    if (st.st_nlink != 1) return Refused(FileProblem::kNotRegular);
    if (Status error = file.TryLock()) return *error;
    struct stat now;
    if (::fstatat(directory.fd_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      lock.file_ = std::move(file);
      return lock;
    }
  }
  return Refused(FileProblem::kLocked);
}

void PathLock::RemoveLeftover() const {
  const std::optional<Record> record = ReadRecord(file_.fd_, path_);
  if (!record) return;
  File directory = OpenDirectoryOf(path_);
  if (!directory.is_open()) return;
  if (StillRecordedFile(directory.fd_, *record, ::geteuid())) {
    ::unlinkat(directory.fd_, record->name.c_str(), 0);
  }
  (void)::ftruncate(file_.fd_, 0);
}

Result<File> PathLock::CreateBeside(std::string* new_path) const {
  const SplitPath split = Split(path_);
  File directory = OpenDirectoryOf(path_);
  if (!directory.is_open()) return LastFileError();
  // Made without a name and recorded before it is given one, so that a
  // run killed at any point leaves no new file the record does not name.
  // A file system without nameless files gets a named one at once.
  File file(::openat(directory.fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  const bool nameless = file.is_open();
  // A name another file holds (the new file of a run whose record was
  // lost, something of the user's) is passed over, not taken.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = split.name + ".new";
    if (attempt != 0) name += std::to_string(attempt);
    if (!nameless) {
      file = File(::openat(
          directory.fd_, name.c_str(),
          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
      if (!file.is_open()) {
        if (errno == EEXIST) continue;
        return LastFileError();
      }
    }
    struct stat st;
    if (::fstat(file.fd_, &st) != 0) return LastFileError();
    const std::string record = RecordOf(name, st);
    if (::ftruncate(file_.fd_, 0) != 0 ||
        ::pwrite(file_.fd_, record.data(), record.size(), 0) !=
            static_cast<ssize_t>(record.size())) {
      const FileError error = LastFileError();
      if (!nameless) ::unlinkat(directory.fd_, name.c_str(), 0);
      return error;
    }
    if (nameless) {
      const std::string self = "/proc/self/fd/" + std::to_string(file.fd_);
      if (::linkat(AT_FDCWD, self.c_str(), directory.fd_, name.c_str(),
                   AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) continue;
        return LastFileError();
      }
    }
    *new_path = split.directory + name;
    return file;
  }
  return Refused(FileProblem::kExists);
}

void PathLock::Release() {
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

std::optional<std::string> PathLock::InterruptedChangeOf(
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
  const std::optional<Record> record = ReadRecord(lock.fd_, path);
  if (!record) return std::nullopt;
  File directory = OpenDirectoryOf(path);
  if (!directory.is_open() ||
      !StillRecordedFile(directory.fd_, *record, st.st_uid)) {
    return std::nullopt;
  }
  return Split(path).directory + record->name;
}

}  // namespace moriven::platform
