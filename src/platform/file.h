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

namespace moriven::platform {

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
  static File OpenForReading(const std::string& path);
  static File OpenForReadWrite(const std::string& path);  // must exist
  static File Create(const std::string& path);  // emptied when it exists

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // True when the open descriptor names a directory.
  bool IsDirectory() const;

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
  // Cuts the file to size bytes; false on failure.
  bool Truncate(std::uint64_t size) const;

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
