#include <io.h>

#include <charconv>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/lock_record.h"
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

// A colon separates too, so "C:words.dic" gives "C:" and "words.dic".
SplitPath Split(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The handle still belongs to the descriptor, so callers must not close it themselves.
HANDLE HandleOfFd(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Which file a handle names: the volume and the file's index on it.
std::string IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 5
  // give 4294967301.
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
      info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + " " +
         std::to_string(index);
}

// Callers open with FILE_FLAG_OPEN_REPARSE_POINT, so a link is examined itself, not its target. A
// second hard link also disqualifies a file, as its contents are then reachable under another
// name.
bool IsPlainFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         info.nNumberOfLinks == 1;
}

// The lock file's text; one longer than a record is read one byte past.
std::string ReadText(HANDLE handle) {
  char text[kMaxLockRecordSize + 1];
  DWORD got = 0;
  OVERLAPPED at{};
  if (!::ReadFile(handle, text, sizeof text, &got, &at)) return {};
  return std::string(text, got);
}

// What the lock file's text holds; a record's lines go to *record.
LockText ReadLock(HANDLE handle, const std::string& dictionary,
                  LockRecord* record) {
  return ReadLockText(ReadText(handle), Split(dictionary).name + ".new",
                      "\\/:", record);
}

// The identity of the plain file at path; empty when there is none.
std::string IdentityAt(const std::string& path) {
  const std::optional<std::wstring> name_of_path = SystemName(path);
  if (!name_of_path) return {};
  const HANDLE handle =
      ::CreateFileW(name_of_path->c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const std::string identity = IsPlainFile(handle) ? IdentityOf(handle) : "";
  ::CloseHandle(handle);
  return identity;
}

// The path of the file the lock file's record names, when that file is
// still the one it names (*proven) or, named without an identity, is there.
std::optional<std::string> RecordedFile(HANDLE lock,
                                        const std::string& dictionary,
                                        bool* proven) {
  LockRecord record;
  if (ReadLock(lock, dictionary, &record) != LockText::kRecord) {
    return std::nullopt;
  }
  const std::string path = Split(dictionary).directory + record.name;
  const std::string identity = IdentityAt(path);
  *proven = !record.identity.empty();
  if (identity.empty() || (*proven && identity != record.identity)) {
    return std::nullopt;
  }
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

// Replaces the lock file's record: written over the one before, then cut
// to its length, so that a run killed in between leaves a record.
MaybeError WriteRecord(File* lock, const LockRecord& record) {
  const std::string text = LockRecordText(record);
  if (MaybeError error = lock->WriteAt(0, text.data(), text.size())) {
    return error;
  }
  const Result<std::uint64_t> size = lock->Size();
  if (!size.ok()) return size.error();
  if (size.value() > text.size()) return lock->Truncate(text.size());
  return std::nullopt;
}

}  // namespace

MaybeError File::Sync() {
  if (::FlushFileBuffers(HandleOfFd(fd_))) return std::nullopt;
  return LastFileError();
}

MaybeError File::KeepModeOf(const File& other) {
  // Windows has no permission bits beyond read-only, which an updated
  // dictionary never has.
  (void)other;
  return std::nullopt;
}

MaybeError File::CopyFrom(const RandomAccessFile& source) {
  return RandomAccessFile::CopyFrom(source);
}

MaybeError SystemFileSystem::Rename(const std::string& from,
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

MaybeError SystemFileSystem::Remove(const std::string& path) {
  if (!SystemName(path)) return kUnnamableName;
  if (::DeleteFileW(NameOf(path).c_str())) return std::nullopt;
  return LastFileError();
}

// MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
MaybeError SystemFileSystem::SyncDirectoryOf(const std::string&) {
  return std::nullopt;
}

MaybeError SystemFileSystem::Link(const std::string& from,
                                  const std::string& to) {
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

Result<bool> SystemFileSystem::NamesFile(const std::string& path,
                                         const RandomAccessFile& file) {
  const auto* open = dynamic_cast<const File*>(&file);
  const std::optional<std::wstring> name = SystemName(path);
  if (open == nullptr || !name) return false;
  // Any number of names: a second name of the file counts too.
  const HANDLE handle =
      ::CreateFileW(name->c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool plain = ::GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT |
                                               FILE_ATTRIBUTE_DIRECTORY)) == 0;
  const std::string there = plain ? IdentityOf(handle) : std::string();
  ::CloseHandle(handle);
  return !there.empty() && there == IdentityOf(HandleOfFd(open->fd_));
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
  if (MaybeError error = file.TryLock()) return *error;
  // Only a lock file is ever written or removed: empty, or a record.
  LockRecord record;
  if (ReadLock(handle, path, &record) == LockText::kForeign) {
    return Refused(FileProblem::kNotALock);
  }
  lock.file_ = std::move(file);
  return lock;
}

void PathLock::RemoveLeftover() {
  bool proven = false;
  const std::optional<std::string> left =
      RecordedFile(HandleOfFd(file_.fd_), path_, &proven);
  if (left && proven) ::DeleteFileW(NameOf(*left).c_str());
  file_.Truncate(0);
}

Result<std::unique_ptr<RandomAccessFile>> PathLock::CreateBeside(
    std::string* new_path) {
  const SplitPath split = Split(path_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = split.name + ".new";
    if (attempt != 0) name += std::to_string(attempt);
    // The record names the file before it is made, and gains its identity
    // once it is.
    if (MaybeError error = WriteRecord(&file_, {name, {}})) return *error;
    Result<File> file = File::CreateNew(split.directory + name);
    if (!file.ok()) {
      if (file.error().problem == FileProblem::kExists) continue;
      return file.error();
    }
    const LockRecord record{name, IdentityOf(HandleOfFd(file.value().fd_))};
    if (MaybeError error = WriteRecord(&file_, record)) {
      file.value().Close();
      ::DeleteFileW(NameOf(split.directory + name).c_str());
      return *error;
    }
    new_name_ = name;
    *new_path = split.directory + name;
    return std::unique_ptr<RandomAccessFile>(
        std::make_unique<File>(std::move(file.value())));
  }
  return Refused(FileProblem::kExists);
}

MaybeError PathLock::CheckNewFile() const {
  bool proven = false;
  if (!RecordedFile(HandleOfFd(file_.fd_), path_, &proven) || !proven) {
    return Refused(FileProblem::kReplaced);
  }
  return std::nullopt;
}

void PathLock::RemoveNewFile() {
  if (new_name_.empty()) return;
  if (!CheckNewFile()) {
    ::DeleteFileW(NameOf(Split(path_).directory + new_name_).c_str());
  }
  new_name_.clear();
}

void PathLock::Release() {
  new_name_.clear();
  if (!file_.is_open()) return;
  file_.Truncate(0);
  file_.Close();
  ::DeleteFileW(NameOf(lock_path_).c_str());
}

std::optional<PathLock::InterruptedChange> PathLock::InterruptedChangeOf(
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
  bool proven = false;
  const std::optional<std::string> left = RecordedFile(handle, path, &proven);
  if (!left) return std::nullopt;
  return InterruptedChange{*left, proven};
}

}  // namespace moriven::platform
