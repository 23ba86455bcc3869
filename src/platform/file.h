// File: a descriptor with positioned reads and writes.
//
// The word file and the dictionary's handles are Files. Closing happens in
// the destructor and its errors are discarded. Failures are returned, not
// thrown: each caller decides what a failure means (a "### " message or a
// run-time error), and DosErrorNumber() turns errno into the number that a
// run-time error shows.
#ifndef MORIVEN_PLATFORM_FILE_H_
#define MORIVEN_PLATFORM_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "text/fatal_error.h"
#include "text/file_problem.h"

namespace moriven::platform {

// What a failed file operation tells: why, and the number that a run-time
// error shows for it (see DosErrorNumber).
struct FileError {
  FileProblem problem = FileProblem::kOther;
  int number = 5;
  int system_code = 0;  // the system's own number, 0 for a refusal of ours
};

// The system's text for error ("No such file or directory"), or a few
// words for a refusal of this program's own ("not a regular file").
std::string ErrorText(const FileError& error);

// The error of the system call that failed last, for the operations that
// report a failure without a FileError: ask right after the failure.
FileError LastFileError();

// The detail of a failure of subject that error caused, with the system's
// own words when the system failed; name as in FailureDetail.
inline FailureDetail DetailOf(FailureSubject subject, const FileError& error,
                              std::string name = {}) {
  return {subject, error.problem, std::move(name),
          error.system_code != 0 ? ErrorText(error) : std::string()};
}

// The outcome of an operation that gives no value: empty when it worked.
using Status = std::optional<FileError>;

// A value, or the error that stopped it.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(FileError error) : error_(error) {}     // NOLINT
  bool ok() const { return !error_.has_value(); }
  // REQUIRES: ok().
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // REQUIRES: !ok().
  const FileError& error() const { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<FileError> error_;
};

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // Each returns a closed File (is_open() false, errno set) on failure.
  // OpenForReading may wait (a FIFO without a writer); an ending signal
  // then throws Interrupted.
  static File OpenForReading(const std::string& path);
  static File OpenForReadWrite(const std::string& path);  // must exist
  static File Create(const std::string& path);  // emptied when it exists
  // A descriptor of its own on standard input.
  static File OpenStandardInput();

  // The dictionary's opens. Neither follows a symbolic link in the last
  // component of path, and the file that is opened is checked on the open
  // descriptor, so that nothing swapped in at the path is written through.
  //
  // OpenForUpdate opens an existing regular file for reading and writing.
  // Refused: a link, FIFO, device, directory or socket at the path; a file
  // with no write permission bit (for every user, root included); another
  // user's file in a sticky directory that every user may write to, unless
  // the directory's owner owns it.
  static Result<File> OpenForUpdate(const std::string& path);
  // CreateNew creates path, which must not exist, readable and writable by
  // its owner only (mode 0600 before the umask).
  static Result<File> CreateNew(const std::string& path);

  // A regular file to read, for a tool that inspects one: opened without
  // waiting (a FIFO swapped in does not block the open) and refused
  // unless the open descriptor names a regular file.
  static Result<File> OpenRegularForReading(const std::string& path);

  // Takes an exclusive lock on the whole file without waiting; kLocked when
  // another open file holds one. Released when the file is closed.
  Status TryLock() const;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // True when the open descriptor names a directory.
  bool IsDirectory() const;
  // True when it names a regular file (no pipe, FIFO, device or socket).
  bool IsRegular() const;
  // True when both name the same file, pipe or device.
  bool SameFileAs(const File& other) const;
  // True when it names what standard input reads from.
  bool IsStandardInput() const;

  // Reads up to n bytes at the current position (one read: fewer bytes do
  // not mean the end); 0 at end of file, -1 on error. Works on pipes too.
  ssize_t Read(void* buf, std::size_t n) const;

  // Reads up to n bytes at offset, retrying partial reads; returns the
  // count read (less than n only at end of file) or -1 on error.
  ssize_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) const;

  // Writes all n bytes at offset, looping over partial writes; false when
  // the write fails or stops short (errno tells why, ENOSPC for a short one).
  bool WriteAt(std::uint64_t offset, const void* buf, std::size_t n) const;

  // The file's size in bytes; nullopt when it cannot be told.
  std::optional<std::uint64_t> Size() const;
  // Cuts the file to size bytes.
  Status Truncate(std::uint64_t size) const;

  // Closes now; returns false when close reports an error.
  bool Close();

 private:
  int fd_ = -1;
};

// The DOS-style error number for an errno value: 2 file not found
// (ENOENT), 3 path not found (ENOTDIR, ENAMETOOLONG, ELOOP), 4 too many
// open files (EMFILE, ENFILE), 5 access denied (EACCES, EPERM, EROFS,
// EISDIR, ETXTBSY and any errno not listed here), 6 invalid handle (EBADF),
// 101 for a full disk or a size limit (ENOSPC, EFBIG, EDQUOT).
int DosErrorNumber(int errno_value);

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_FILE_H_
