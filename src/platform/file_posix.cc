#include "platform/file.h"

#include "platform/shared_directory_posix.h"
#include "platform/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace moriven::platform {
namespace {

// The DOS-style error number for an errno value: 2 file not found
// (ENOENT), 3 path not found (ENOTDIR, ENAMETOOLONG, ELOOP), 4 too many
// open files (EMFILE, ENFILE), 5 access denied (EACCES, EPERM, EROFS,
// EISDIR, ETXTBSY and any errno not listed here), 6 invalid handle (EBADF),
// 101 for a full disk or a size limit (ENOSPC, EFBIG, EDQUOT).
int DosErrorNumber(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 101;
    default:
      return 5;
  }
}

FileProblem ProblemOfErrno(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
      return FileProblem::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileProblem::kPermissionDenied;
    case ELOOP:  // what O_NOFOLLOW gives for a link
      return FileProblem::kSymbolicLink;
    case EISDIR:
      return FileProblem::kDirectory;
    case EEXIST:
      return FileProblem::kExists;
    case EWOULDBLOCK:
      return FileProblem::kLocked;
    case ENOSPC:
    case EDQUOT:
      return FileProblem::kDiskFull;
    case EFBIG:
      return FileProblem::kFileTooLarge;
    case EPIPE:
      return FileProblem::kOutputClosed;
    case EBADF:
      return FileProblem::kNotOpen;
    default:
      return FileProblem::kOther;
  }
}

FileError ErrorOf(int errno_value) {
  return {ProblemOfErrno(errno_value), DosErrorNumber(errno_value),
          errno_value};
}

// The file of a descriptor just opened, or the error that kept it closed.
Result<File> Opened(int fd) {
  if (fd < 0) return ErrorOf(errno);
  return File(fd);
}

// A refusal the system did not make: access denied.
FileError Refused(FileProblem problem) { return {problem, 5}; }

// The problem with a file of this type; kNone for a regular file.
FileProblem ProblemOfType(mode_t mode) {
  if (S_ISREG(mode)) return FileProblem::kNone;
  if (S_ISLNK(mode)) return FileProblem::kSymbolicLink;
  if (S_ISFIFO(mode)) return FileProblem::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileProblem::kDevice;
  if (S_ISDIR(mode)) return FileProblem::kDirectory;
  return FileProblem::kNotRegular;
}

}  // namespace

FileError LastFileError() { return ErrorOf(errno); }

Result<File> File::OpenForReading(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return File(fd);
    if (errno != EINTR) return ErrorOf(errno);
    ThrowIfInterrupted();  // a FIFO waits for its writer
  }
}

Result<File> File::OpenStandardInput() {
  return Opened(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
}

Result<File> File::OpenForReadWrite(const std::string& path) {
  return Opened(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

Result<File> File::Create(const std::string& path) {
  return Opened(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

Result<File> File::OpenForUpdate(const std::string& path) {
  Result<HoldingDirectory> parent = OpenHoldingDirectory(path);
  if (!parent.ok()) return parent.error();
  const int dir_fd = parent.value().directory.fd_;
  const char* name = parent.value().name.c_str();
  // Looked at before the open, so that no device is ever opened; the open
  // descriptor is looked at again, as the path may change in between.
  struct stat seen;
  if (::fstatat(dir_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrorOf(errno);
  }
  if (FileProblem problem = ProblemOfType(seen.st_mode);
      problem != FileProblem::kNone) {
    return Refused(problem);
  }
  File file(::openat(dir_fd, name,
                     O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) return ErrorOf(errno);
  struct stat st, dir;
  if (::fstat(file.fd_, &st) != 0 || ::fstat(dir_fd, &dir) != 0) {
    return ErrorOf(errno);
  }
  if (FileProblem problem = ProblemOfType(st.st_mode);
      problem != FileProblem::kNone) {
    return Refused(problem);
  }
  // Root could write it anyway: a file nobody may write stays as it is.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Refused(FileProblem::kReadOnly);
  }
  if (FileProblem problem = ProblemWritingInShared(st, dir);
      problem != FileProblem::kNone) {
    return Refused(problem);
  }
  const int flags = ::fcntl(file.fd_, F_GETFL);
  if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return ErrorOf(errno);
  }
  return file;
}

Result<File> File::OpenRegularForReading(const std::string& path) {
  File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) return ErrorOf(errno);
  struct stat st;
  if (::fstat(file.fd_, &st) != 0) return ErrorOf(errno);
  if (FileProblem problem = ProblemOfType(st.st_mode);
      problem != FileProblem::kNone) {
    return Refused(problem);
  }
  return file;
}

std::string ErrorText(const FileError& error) {
  if (error.system_code != 0) return std::strerror(error.system_code);
  return RefusalText(error.problem);
}

MaybeError File::TryLock() const {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return std::nullopt;
    if (errno != EINTR) return ErrorOf(errno);
  }
}

bool File::IsRegular() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

bool File::SameFileAs(const File& other) const {
  struct stat a, b;
  return fd_ >= 0 && other.fd_ >= 0 && ::fstat(fd_, &a) == 0 &&
         ::fstat(other.fd_, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool File::IsStandardInput() const {
  struct stat a, b;
  return fd_ >= 0 && ::fstat(fd_, &a) == 0 && ::fstat(STDIN_FILENO, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result<std::size_t> File::ReadAt(std::uint64_t offset, void* buf,
                                 std::size_t n) const {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r =
        ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrorOf(errno);
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

bool File::IsDirectory() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::size_t> File::Read(void* buf, std::size_t n) const {
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) return ErrorOf(errno);
    ThrowIfInterrupted();  // a read from a pipe may wait for long
  }
}

MaybeError File::WriteAt(std::uint64_t offset, const void* buf, std::size_t n) {
  std::size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t w =
        ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return ErrorOf(errno);
    }
    if (w == 0) return ErrorOf(ENOSPC);
    done += static_cast<std::size_t>(w);
  }
  return std::nullopt;
}

Result<std::uint64_t> File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return ErrorOf(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

MaybeError File::Truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return std::nullopt;
  return ErrorOf(errno);
}

MaybeError File::Close() {
  if (fd_ < 0) return std::nullopt;
  int r = ::close(fd_);
  fd_ = -1;
  if (r == 0) return std::nullopt;
  return ErrorOf(errno);
}

}  // namespace moriven::platform
