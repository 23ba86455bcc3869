#include <io.h>

#include <charconv>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_lock.h"
#include "platform/util_win32.h"

namespace moriven::platform {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A refusal the system did not make: access denied.
FileError Refused(FileProblem problem) { return {problem, 5}; }

// A path that names no file, as the system says of a name it cannot take.
constexpr FileError kUnnamableName{FileProblem::kUnnamable, 3};

// The system's name for path; an empty one (which names nothing) when the
// path holds a character the program could not write.
std::wstring NameOf(const std::string& path) {
  return SystemName(path).value_or(std::wstring());
}

struct SplitPath {
  std::string directory;  // "" or ending in a separator
  std::string name;
};

SplitPath Split(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

HANDLE HandleOfFd(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Which file a handle names: the volume and the file's index on it.
std::string IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
      info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + " " +
         std::to_string(index);
}

bool IsPlainFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         info.nNumberOfLinks == 1;
}

std::string ReadText(HANDLE handle) {
  char text[512];
  DWORD got = 0;
  OVERLAPPED at{};
  if (!::ReadFile(handle, text, sizeof text, &got, &at)) return {};
  return std::string(text, got);
}

// The record's name when it names a file beside dictionary that is still
// the file it names.
std::optional<std::string> RecordedFile(const std::string& record,
                                        const std::string& dictionary) {
  const std::size_t line_end = record.find('\n');
  if (line_end == std::string::npos) return std::nullopt;
  const std::string name = record.substr(0, line_end);
  const std::string identity = record.substr(line_end + 1);
  if (!name.starts_with(Split(dictionary).name + ".new") ||
      name.find_first_of("\\/:") != std::string::npos || identity.empty()) {
    return std::nullopt;
  }
  const std::string path = Split(dictionary).directory + name;
  const std::optional<std::wstring> name_of_path = SystemName(path);
  if (!name_of_path) return std::nullopt;
  const HANDLE handle =
      ::CreateFileW(name_of_path->c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const bool same =
      IsPlainFile(handle) && IdentityOf(handle) + "\n" == identity;
  ::CloseHandle(handle);
  if (!same) return std::nullopt;
  return path;
}

// True when a program has path open: it cannot be opened for itself alone.
bool IsOpenElsewhere(const std::string& path) {
  const HANDLE handle =
      ::CreateFileW(NameOf(path).c_str(), GENERIC_READ, 0, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

Status File::Sync() const {
  if (::FlushFileBuffers(HandleOfFd(fd_))) return std::nullopt;
  return LastFileError();
}

Status File::KeepModeOf(const File& other) const {
  // Windows has no permission bits beyond read-only, which an updated
  // dictionary never has.
  (void)other;
  return std::nullopt;
}

Status File::CopyFrom(const RandomAccessFile& source) const {
  return RandomAccessFile::CopyFrom(source);
}

Status SystemFileSystem::Rename(const std::string& from,
                                const std::string& to) {
  if (!SystemName(from) || !SystemName(to)) return kUnnamableName;
  if (::MoveFileExW(NameOf(from).c_str(), NameOf(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::nullopt;
  }
  FileError error = LastFileError();
  // Nothing replaces a file another program has open, even one it shares
  // fully; the system says access denied then.
  if (error.system_code == static_cast<int>(ERROR_ACCESS_DENIED) &&
      IsOpenElsewhere(to)) {
    error.problem = FileProblem::kInUse;
  }
  return error;
}

Status SystemFileSystem::Remove(const std::string& path) {
  if (!SystemName(path)) return kUnnamableName;
  if (::DeleteFileW(NameOf(path).c_str())) return std::nullopt;
  return LastFileError();
}

// MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
Status SystemFileSystem::SyncDirectoryOf(const std::string&) {
  return std::nullopt;
}

Status SystemFileSystem::Link(const std::string& from, const std::string& to) {
  if (!SystemName(from) || !SystemName(to)) return kUnnamableName;
  // A link at from is refused, as the dictionary's own opens refuse it.
  const HANDLE source = ::CreateFileW(
      NameOf(from).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (source == INVALID_HANDLE_VALUE) return LastFileError();
  BY_HANDLE_FILE_INFORMATION info;
  const bool plain =
      ::GetFileInformationByHandle(source, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  ::CloseHandle(source);
  if (!plain) return Refused(FileProblem::kSymbolicLink);
  if (::CreateHardLinkW(NameOf(to).c_str(), NameOf(from).c_str(), nullptr)) {
    return std::nullopt;
  }
  return LastFileError();
}

Result<bool> SystemFileSystem::ReplaceableAt(const std::string& path) {
  if (!SystemName(path)) return kUnnamableName;
  const HANDLE handle = ::CreateFileW(
      NameOf(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const FileError error = LastFileError();
    if (error.problem == FileProblem::kNotFound) return false;
    return error;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info);
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  if (!known) return Refused(FileProblem::kNotRegular);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return Refused(FileProblem::kSymbolicLink);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Refused(FileProblem::kDirectory);
  }
  if (type != FILE_TYPE_DISK) return Refused(FileProblem::kNotRegular);
  if (info.nNumberOfLinks != 1) return Refused(FileProblem::kHardLinked);
  return true;
}

Result<std::vector<std::string>> SystemFileSystem::NamesBeside(
    const std::string& path) {
  const std::optional<std::wstring> pattern =
      SystemName(Split(path).directory + "*");
  if (!pattern) return kUnnamableName;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern->c_str(), &found);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) {
    const FileError error = LastFileError();
    if (error.problem == FileProblem::kNotFound) return names;
    return error;
  }
  do {
    names.push_back(ShiftJisFromWide(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

Result<PathLock> PathLock::Take(const std::string& path,
                                bool* about_lock_file) {
  PathLock lock;
  lock.path_ = path;
  lock.lock_path_ = LockPathOf(path);
  *about_lock_file = false;
  if (!SystemName(lock.lock_path_)) return kUnnamableName;
  // What stands at the lock's name is what a failure is about; a lock that
  // cannot be made is the directory's.
  *about_lock_file = ::GetFileAttributesW(NameOf(lock.lock_path_).c_str()) !=
                     INVALID_FILE_ATTRIBUTES;
  const HANDLE handle = ::CreateFileW(
      NameOf(lock.lock_path_).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
      nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastFileError();
  *about_lock_file = true;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  if (fd < 0) {
    ::CloseHandle(handle);
    return Refused(FileProblem::kOther);
  }
  File file(fd);
  if (!IsPlainFile(handle)) return Refused(FileProblem::kNotRegular);
  if (Status error = file.TryLock()) return *error;
  lock.file_ = std::move(file);
  return lock;
}

void PathLock::RemoveLeftover() const {
  const HANDLE handle = HandleOfFd(file_.fd_);
  if (const std::optional<std::string> left =
          RecordedFile(ReadText(handle), path_)) {
    ::DeleteFileW(NameOf(*left).c_str());
  }
  file_.Truncate(0);
}

Result<File> PathLock::CreateBeside(std::string* new_path) const {
  const SplitPath split = Split(path_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = split.name + ".new";
    if (attempt != 0) name += std::to_string(attempt);
    Result<File> file = File::CreateNew(split.directory + name);
    if (!file.ok()) {
      if (file.error().problem == FileProblem::kExists) continue;
      return file.error();
    }
    const std::string record =
        name + "\n" + IdentityOf(HandleOfFd(file.value().fd_)) + "\n";
    if (Status error = file_.Truncate(0)) return *error;
    if (Status error = file_.WriteAt(0, record.data(), record.size())) {
      return *error;
    }
    *new_path = split.directory + name;
    return file;
  }
  return Refused(FileProblem::kExists);
}

void PathLock::Release() {
  if (!file_.is_open()) return;
  file_.Truncate(0);
  file_.Close();
  ::DeleteFileW(NameOf(lock_path_).c_str());
}

std::optional<std::string> PathLock::InterruptedChangeOf(
    const std::string& path) {
  const std::optional<std::wstring> lock_name = SystemName(LockPathOf(path));
  if (!lock_name) return std::nullopt;
  const HANDLE handle =
      ::CreateFileW(lock_name->c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  if (fd < 0) {
    ::CloseHandle(handle);
    return std::nullopt;
  }
  const File lock(fd);
  if (!IsPlainFile(handle)) return std::nullopt;
  // A run that holds the lock is still changing the dictionary.
  if (lock.TryLock()) return std::nullopt;
  return RecordedFile(ReadText(handle), path);
}

}  // namespace moriven::platform
