/*
 * Serves the part of SystemFileSystem that is the same on both systems: PathLock and File do the
 * work, and their results go out as the interface's types. Calls handed such a file back cast it
 * to File first, and answer without an error when it is another kind.
 */
#include "platform/file_system.h"

#include <memory>
#include <utility>

#include "platform/path.h"
#include "platform/path_lock.h"

namespace moriven::platform {

Result<std::unique_ptr<UpdateLock>> SystemFileSystem::TakeLock(
    const std::string& path, bool* about_lock_file) {
  Result<PathLock> lock = PathLock::Take(path, about_lock_file);
  if (!lock.ok()) return lock.error();
  // The lock moves into a heap object that the caller owns.
  return std::unique_ptr<UpdateLock>(
      std::make_unique<PathLock>(std::move(lock.value())));
}

Result<std::unique_ptr<RandomAccessFile>> SystemFileSystem::OpenForUpdate(
    const std::string& path) {
  Result<File> opened = File::OpenForUpdate(path);
  if (!opened.ok()) return opened.error();
  return std::unique_ptr<RandomAccessFile>(
      std::make_unique<File>(std::move(opened.value())));
}

MaybeError SystemFileSystem::KeepModeOf(RandomAccessFile* file,
                                        const RandomAccessFile& other) {
  auto* made = dynamic_cast<File*>(file);
  const auto* kept = dynamic_cast<const File*>(&other);
  // No error: the new file just keeps the mode it was made with.
  if (made == nullptr || kept == nullptr) return std::nullopt;
  return made->KeepModeOf(*kept);
}

bool SystemFileSystem::SameFile(const RandomAccessFile& one,
                                const RandomAccessFile& other) {
  const auto* first = dynamic_cast<const File*>(&one);
  const auto* second = dynamic_cast<const File*>(&other);
  // False for anything but two Files, even one object passed twice.
  return first != nullptr && second != nullptr && first->SameFileAs(*second);
}

std::string SystemFileSystem::AbsolutePathNaming(const std::string& path,
                                                 const RandomAccessFile& file) {
  const auto* open = dynamic_cast<const File*>(&file);
  if (open == nullptr) return AbsolutePath(path);
  // Unqualified, the name would find this method, which would call itself without end.
  return platform::AbsolutePathNaming(path, *open);
}

}  // namespace moriven::platform
