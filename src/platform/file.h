// Files: the seam between the program and the system's files.
//
// RandomAccessFile is what the dictionary is stored in: reads and writes at
// positions. File is the system's file (the word file, the dictionary of a
// run); MemoryFile keeps the bytes in memory, for tests and fuzzing that
// need no disk. Closing happens in the destructor and its errors are
// discarded. Failures are returned, not thrown, as a FileError that says
// why and carries the run-time error number (mapped from the system's
// error in one place, DosErrorNumber); each caller decides what a failure
// means (a "### " message or a run-time error).
#ifndef MORIVEN_PLATFORM_FILE_H_
#define MORIVEN_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/file_problem.h"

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
// The words for a refusal of this program's own, the same on every system.
std::string RefusalText(FileProblem problem);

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
using MaybeError = std::optional<FileError>;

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

// A file read and written at positions.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;

  // Reads up to n bytes at offset, retrying partial reads: the count is
  // less than n only at the end of the file.
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                                     std::size_t n) const = 0;
  // Writes all n bytes at offset; a write that stops short is kDiskFull.
  virtual MaybeError WriteAt(std::uint64_t offset, const void* buf,
                             std::size_t n) = 0;
  // The file's size in bytes.
  virtual Result<std::uint64_t> Size() const = 0;
  // Cuts the file to size bytes.
  virtual MaybeError Truncate(std::uint64_t size) = 0;
  // Puts every byte written so far on the disk (fsync, FlushFileBuffers).
  virtual MaybeError Sync() = 0;
  // Makes this file, empty, a copy of source's bytes.
  virtual MaybeError CopyFrom(const RandomAccessFile& source);
};

// The file's bytes from its start, at most limit of them.
Result<std::vector<std::uint8_t>> ReadAll(const RandomAccessFile& file,
                                          std::uint64_t limit = UINT64_MAX);

class File : public RandomAccessFile {
 public:
  File() = default;
  explicit File(int descriptor) : fd_(descriptor) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override { Close(); }

  // OpenForReading may wait (a FIFO without a writer); an ending signal
  // then throws Interrupted.
  static Result<File> OpenForReading(const std::string& path);
  static Result<File> OpenForReadWrite(const std::string& path);  // must exist
  static Result<File> Create(
      const std::string& path);  // emptied when it exists
  // A descriptor of its own on standard input.
  static Result<File> OpenStandardInput();

  // The dictionary's opens. Neither follows a symbolic link in the last
  // component of path, and the file that is opened is checked on the open
  // descriptor, so that nothing swapped in at the path is written through.
  // In a sticky directory that every user may write to (a shared one), a
  // link among path's directories is followed only when the user or that
  // directory's owner owns it (kOtherUsersLink).
  //
  // OpenForUpdate opens an existing regular file for reading and writing.
  // Refused: a link, FIFO, device, directory or socket at the path; a file
  // with no write permission bit (for every user, root included); in a
  // shared directory, another user's file unless the directory's owner
  // owns it, and a file with more than one name (kHardLinked).
  static Result<File> OpenForUpdate(const std::string& path);
#ifdef _WIN32
  // CreateNew creates path, which must not exist, readable and writable by
  // its owner only (mode 0600 before the umask). Elsewhere the new file
  // comes from PathLock::CreateBeside alone.
  static Result<File> CreateNew(const std::string& path);
#endif

  // A regular file to read, for a tool that inspects one: opened without
  // waiting (a FIFO swapped in does not block the open) and refused
  // unless the open descriptor names a regular file.
  static Result<File> OpenRegularForReading(const std::string& path);

  // Takes an exclusive lock on the whole file without waiting; kLocked when
  // another open file holds one. Released when the file is closed.
  MaybeError TryLock() const;

  bool is_open() const { return fd_ >= 0; }

  // True when the open descriptor names a directory.
  bool IsDirectory() const;
  // True when it names a regular file (no pipe, FIFO, device or socket).
  bool IsRegular() const;
  // True when both name the same file, pipe or device.
  bool SameFileAs(const File& other) const;
  // True when it names what standard input reads from.
  bool IsStandardInput() const;

  // Reads up to n bytes at the current position (one read: fewer bytes do
  // not mean the end); 0 at end of file. Works on pipes too. A wait that
  // an ending signal interrupts throws Interrupted.
  Result<std::size_t> Read(void* buf, std::size_t n) const;

  Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                             std::size_t n) const override;
  MaybeError WriteAt(std::uint64_t offset, const void* buf,
                     std::size_t n) override;
  Result<std::uint64_t> Size() const override;
  MaybeError Truncate(std::uint64_t size) override;
  MaybeError Sync() override;
  // Within one file system the system copies (copy_file_range, or a
  // reflink where the file system shares blocks); elsewhere byte by byte.
  MaybeError CopyFrom(const RandomAccessFile& source) override;
  // Gives this file the permission bits of other.
  MaybeError KeepModeOf(const File& other);

  // Closes now.
  MaybeError Close();

 private:
  friend class PathLock;
  friend class SystemFileSystem;
  int fd_ = -1;
};

// A file held in a string that the caller owns (it must outlive the
// file). Writes that would make it longer than size_limit fail as on a
// full disk, after writing what fits, as the system's files do.
class MemoryFile : public RandomAccessFile {
 public:
  explicit MemoryFile(std::string* bytes, std::uint64_t size_limit = UINT64_MAX)
      : bytes_(bytes), size_limit_(size_limit) {}

  Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                             std::size_t n) const override;
  MaybeError WriteAt(std::uint64_t offset, const void* buf,
                     std::size_t n) override;
  Result<std::uint64_t> Size() const override;
  MaybeError Truncate(std::uint64_t size) override;
  MaybeError Sync() override { return std::nullopt; }

 private:
  std::string* bytes_;
  std::uint64_t size_limit_;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_FILE_H_
