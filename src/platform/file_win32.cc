#include "platform/file.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <limits>

#include "platform/signals.h"
#include "platform/util_win32.h"

namespace moriven::platform {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The dictionary: another run may open it, and then finds it locked.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The run-time error number of a system error. Windows numbers its errors
// as DOS did: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle stay as they are; a sharing or lock
// violation is access denied, a full disk 101, as on Linux.
int DosErrorNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
      return static_cast<int>(error);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return 3;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return 101;
    default:
      return 5;
  }
}

// Why a system error stopped a file operation. A sharing violation is a
// file another program has open; a lock violation, one another run locked.
FileProblem ProblemOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return FileProblem::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileProblem::kPermissionDenied;
    case ERROR_SHARING_VIOLATION:
      return FileProblem::kInUse;
    case ERROR_LOCK_VIOLATION:
      return FileProblem::kLocked;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileProblem::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileProblem::kDiskFull;
    case ERROR_FILE_TOO_LARGE:
      return FileProblem::kFileTooLarge;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // the reading end of a pipe was closed
    case ERROR_PIPE_NOT_CONNECTED:  // as Wine says it
      return FileProblem::kOutputClosed;
    case ERROR_INVALID_HANDLE:
      return FileProblem::kNotOpen;
    default:
      return FileProblem::kOther;
  }
}

FileError ErrorOf(DWORD error) {
  return {ProblemOf(error), DosErrorNumber(error), static_cast<int>(error)};
}

// A refusal the system did not make: access denied.
FileError Refused(FileProblem problem) { return {problem, 5}; }

// A path that names no file, as the system says of a name it cannot take:
// path not found.
constexpr FileError kUnnamableName{FileProblem::kUnnamable, 3};

// A File holds a C library descriptor over the system's handle, so that
// its interface is the same on both systems; the handle is what is used.
Result<File> Adopt(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) return ErrorOf(::GetLastError());
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    return ErrorOf(ERROR_TOO_MANY_OPEN_FILES);
  }
  return File(fd);
}

HANDLE HandleOfFile(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

Result<HANDLE> OpenPath(const std::string& path, DWORD access, DWORD share,
                        DWORD disposition, DWORD flags) {
  const std::optional<std::wstring> name = SystemName(path);
  if (!name) return kUnnamableName;
  const HANDLE handle =
      ::CreateFileW(name->c_str(), access, share, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ErrorOf(::GetLastError());
  return handle;
}

Result<File> Adopt(const Result<HANDLE>& opened, int flags) {
  if (!opened.ok()) return opened.error();
  return Adopt(opened.value(), flags);
}

// The problem with what the open handle names; kNone for a file on disk.
FileProblem ProblemOfHandle(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_PIPE:
      return FileProblem::kFifo;
    case FILE_TYPE_CHAR:
      return FileProblem::kDevice;
    default:
      return FileProblem::kNotRegular;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return FileProblem::kOther;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return FileProblem::kSymbolicLink;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return FileProblem::kDirectory;
  }
  return FileProblem::kNone;
}

// The dictionary's path is opened without following a link (a symbolic
// link or a junction): the link itself is opened and then refused.
// The dictionary's files are opened with DELETE access too: a program that
// has the file open without letting it be deleted would make the rename
// over it fail at the end, so it fails the open instead, before a form is
// registered.
Result<File> OpenDictionaryPath(const std::string& path, DWORD disposition) {
  const Result<HANDLE> opened =
      OpenPath(path, GENERIC_READ | GENERIC_WRITE | DELETE, kShareReadWrite,
               disposition, FILE_FLAG_OPEN_REPARSE_POINT);
  Result<File> file = Adopt(opened, _O_RDWR | _O_BINARY);
  if (!file.ok()) return file;
  if (FileProblem problem = ProblemOfHandle(opened.value());
      problem != FileProblem::kNone) {
    return Refused(problem);
  }
  return file;
}

// A positioned read or write on Windows moves the file pointer too; the
// POSIX ones leave it, and sequential reads (Read) count on that.
class KeepPosition {
 public:
  explicit KeepPosition(HANDLE handle) : handle_(handle) {
    const LARGE_INTEGER zero{};
    kept_ = ::SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeepPosition() {
    if (kept_) ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
  bool kept_;
};

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD Piece(std::size_t n) {
  return static_cast<DWORD>(
      std::min<std::size_t>(n, std::numeric_limits<DWORD>::max() / 2));
}

// Windows locks keep every other handle from reading and writing what they
// cover, so the lock covers one byte far past any dictionary's end: other
// runs see it, kovdump still reads the file.
constexpr std::uint64_t kLockOffset = 0x7FFFFFFF'FFFFFFFEull;

}  // namespace

FileError LastFileError() { return ErrorOf(::GetLastError()); }

std::string ErrorText(const FileError& error) {
  if (error.system_code == 0) return RefusalText(error.problem);
  // The system's own words, in the language of its user.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.system_code), 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text != nullptr ? text : L"", length);
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L'.' || words.back() == L' ')) {
    words.pop_back();
  }
  if (words.empty()) return "error " + std::to_string(error.system_code);
  return ShiftJisFromWide(words);
}

Result<File> File::OpenForReading(const std::string& path) {
  // Backup semantics let a directory open too, so that IsDirectory can
  // tell it, as on Linux.
  return Adopt(OpenPath(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS),
               _O_RDONLY | _O_BINARY);
}

Result<File> File::OpenStandardInput() {
  HANDLE copy = INVALID_HANDLE_VALUE;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_INPUT_HANDLE),
                    ::GetCurrentProcess(), &copy, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  return Adopt(copy, _O_RDONLY | _O_BINARY);
}

Result<File> File::OpenForReadWrite(const std::string& path) {
  return Adopt(OpenPath(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                        OPEN_EXISTING, 0),
               _O_RDWR | _O_BINARY);
}

Result<File> File::Create(const std::string& path) {
  return Adopt(OpenPath(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                        CREATE_ALWAYS, 0),
               _O_RDWR | _O_BINARY);
}

Result<File> File::OpenForUpdate(const std::string& path) {
  // Looked at before the open, so that no device is ever opened; the open
  // handle is looked at again, as the path may change in between.
  const std::optional<std::wstring> name = SystemName(path);
  if (!name) return kUnnamableName;
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrorOf(::GetLastError());
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return Refused(FileProblem::kSymbolicLink);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Refused(FileProblem::kDirectory);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return Refused(FileProblem::kReadOnly);
  }
  return OpenDictionaryPath(path, OPEN_EXISTING);
}

Result<File> File::CreateNew(const std::string& path) {
  return OpenDictionaryPath(path, CREATE_NEW);
}

Result<File> File::OpenRegularForReading(const std::string& path) {
  const Result<HANDLE> opened = OpenPath(
      path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  Result<File> file = Adopt(opened, _O_RDONLY | _O_BINARY);
  if (!file.ok()) return file;
  if (FileProblem problem = ProblemOfHandle(opened.value());
      problem != FileProblem::kNone) {
    return Refused(problem);
  }
  return file;
}

MaybeError File::TryLock() const {
  OVERLAPPED where = At(kLockOffset);
  if (::LockFileEx(HandleOfFile(fd_),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where)) {
    return std::nullopt;
  }
  return ErrorOf(::GetLastError());
}

bool File::IsDirectory() const {
  BY_HANDLE_FILE_INFORMATION info;
  return fd_ >= 0 && ::GetFileInformationByHandle(HandleOfFile(fd_), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool File::IsRegular() const {
  return fd_ >= 0 && ProblemOfHandle(HandleOfFile(fd_)) == FileProblem::kNone;
}

bool File::SameFileAs(const File& other) const {
  return fd_ >= 0 && other.fd_ >= 0 &&
         SameFile(HandleOfFile(fd_), HandleOfFile(other.fd_));
}

bool File::IsStandardInput() const {
  if (fd_ < 0) return false;
  const HANDLE handle = HandleOfFile(fd_);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (handle == input || SameFile(handle, input)) return true;
  // A pipe has no file identity to compare: a pipe counts as standard
  // input when standard input is a pipe too (a word file is rarely one).
  return ::GetFileType(handle) == FILE_TYPE_PIPE &&
         ::GetFileType(input) == FILE_TYPE_PIPE;
}

Result<std::size_t> File::Read(void* buf, std::size_t n) const {
  DWORD got = 0;
  if (::ReadFile(HandleOfFile(fd_), buf, Piece(n), &got, nullptr)) return got;
  const DWORD error = ::GetLastError();
  // The writing end of a pipe closed: the end of the input.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
    return std::size_t{0};
  }
  if (error == ERROR_OPERATION_ABORTED) ThrowIfInterrupted();
  return ErrorOf(error);
}

Result<std::size_t> File::ReadAt(std::uint64_t offset, void* buf,
                                 std::size_t n) const {
  const HANDLE handle = HandleOfFile(fd_);
  // A pipe has no positions, as on Linux.
  if (::GetFileType(handle) == FILE_TYPE_PIPE) return ErrorOf(ERROR_SEEK);
  const KeepPosition keep(handle);
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    OVERLAPPED where = At(offset + done);
    DWORD got = 0;
    if (!::ReadFile(handle, p + done, Piece(n - done), &got, &where)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      if (error == ERROR_OPERATION_ABORTED) continue;  // see WriteAt
      return ErrorOf(error);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

MaybeError File::WriteAt(std::uint64_t offset, const void* buf, std::size_t n) {
  const HANDLE handle = HandleOfFile(fd_);
  const KeepPosition keep(handle);
  std::size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    OVERLAPPED where = At(offset + done);
    DWORD wrote = 0;
    if (!::WriteFile(handle, p + done, Piece(n - done), &wrote, &where)) {
      const DWORD error = ::GetLastError();
      // Cancelled by Ctrl-C, which is meant for a wait: a block is
      // written whole, and the run ends at its next check.
      if (error == ERROR_OPERATION_ABORTED) continue;
      return ErrorOf(error);
    }
    if (wrote == 0) return ErrorOf(ERROR_DISK_FULL);
    done += wrote;
  }
  return std::nullopt;
}

Result<std::uint64_t> File::Size() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(HandleOfFile(fd_), &size)) {
    return ErrorOf(::GetLastError());
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

MaybeError File::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFileInformationByHandle(HandleOfFile(fd_), FileEndOfFileInfo, &end,
                                   sizeof end)) {
    return std::nullopt;
  }
  return ErrorOf(::GetLastError());
}

MaybeError File::Close() {
  if (fd_ < 0) return std::nullopt;
  const HANDLE handle = HandleOfFile(fd_);
  const int closed = ::_close(fd_);  // closes the handle too
  fd_ = -1;
  if (closed == 0) return std::nullopt;
  return ErrorOf(handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE
                                                : ::GetLastError());
}

}  // namespace moriven::platform
