/*
 * Works out the name an old dictionary is kept under and puts a finished new file in its place.
 * BackupPathOf only computes a name and changes nothing on disk; its caller hands that name to
 * ReplaceDictionary, which links the old file to it and then renames. AbandonDictionary is the
 * other way to end, with the path untouched. Nothing is remembered between calls. BackupPathOf
 * returns its failure, while the other two throw WriteFailed.
 */
#include "dictionary/replacement.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/block_file.h"
#include "platform/path.h"

namespace moriven {
namespace {

// N of a name that is file_name followed by ".~N~" (N decimal, without a
// leading zero); 0 for any other name.
std::uint64_t BackupNumberOf(std::string_view name,
                             std::string_view file_name) {
  const std::string_view kOpen = ".~";
  if (!name.starts_with(file_name) ||
      !name.substr(file_name.size()).starts_with(kOpen) ||
      !name.ends_with('~')) {
    return 0;
  }
  const std::size_t start = file_name.size() + kOpen.size();
  // At least one digit must fit before the closing tilde, which also keeps name[start] in range.
  // For file_name "d", start is 3, so "d.~" and "d.~~" are shorter than 5 and give 0.
  if (name.size() < start + 2 || name[start] == '0') return 0;
  const char* first = name.data() + start;
  const char* last = name.data() + name.size() - 1;
  std::uint64_t number = 0;
  auto parsed = std::from_chars(first, last, number);
  // Parsing must end exactly at the closing tilde: "d.~1x~" stops at the x and gives 0, as does a
  // number too large for 64 bits.
  return parsed.ec == std::errc() && parsed.ptr == last ? number : 0;
}

}  // namespace

platform::Result<std::optional<std::string>> BackupPathOf(
    platform::FileSystem* files, const std::string& path,
    const BackupPolicy& policy) {
  if (policy.control == BackupControl::kNone) {
    return std::optional<std::string>();
  }
  if (policy.control == BackupControl::kSimple) {
    return std::optional<std::string>(path + policy.suffix);
  }
  platform::Result<std::vector<std::string>> names = files->NamesBeside(path);
  if (!names.ok()) return names.error();
  const std::string_view file_name = platform::FileNameOf(path);
  std::uint64_t highest = 0;
  for (const std::string& name : names.value()) {
    highest = std::max(highest, BackupNumberOf(name, file_name));
  }
  // Accepted numbers begin at 1, so 0 means no numbered backup was found. Gaps are not filled: 2
  // and 9 lead to 10.
  if (highest == 0 && policy.control == BackupControl::kExisting) {
    return std::optional<std::string>(path + policy.suffix);
  }
  return std::optional<std::string>(path + ".~" + std::to_string(highest + 1) +
                                    "~");
}

void ReplaceDictionary(platform::FileSystem* files, const std::string& new_path,
                       const std::string& path,
                       const std::optional<std::string>& backup_path) {
  if (backup_path) {
    // What stands there was checked before the run wrote; it is checked
    // again, as anything may have been put there since.
    platform::Result<bool> there = files->ReplaceableAt(*backup_path);
    if (!there.ok()) throw WriteFailed(there.error());
    if (there.value()) {
      if (auto error = files->Remove(*backup_path)) throw WriteFailed(*error);
    }
    // The link must come before the rename, after which path names the new file and no longer
    // leads to the old one.
    if (auto error = files->Link(path, *backup_path)) throw WriteFailed(*error);
  }
  if (auto error = files->Rename(new_path, path)) throw WriteFailed(*error);
  if (auto error = files->SyncDirectoryOf(path)) throw WriteFailed(*error);
}

void AbandonDictionary(platform::FileSystem* files,
                       const std::string& new_path) {
  if (auto error = files->Remove(new_path)) throw WriteFailed(*error);
}

}  // namespace moriven
