#include "dictionary/update.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_problem.h"
#include "dictionary/block_file.h"
#include "dictionary/outcomes.h"
#include "platform/path.h"
#include "platform/path_lock.h"
#include "platform/signals.h"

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
  if (name.size() < start + 2 || name[start] == '0') return 0;
  const char* first = name.data() + start;
  const char* last = name.data() + name.size() - 1;
  std::uint64_t number = 0;
  auto parsed = std::from_chars(first, last, number);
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
  if (highest == 0 && policy.control == BackupControl::kExisting) {
    return std::optional<std::string>(path + policy.suffix);
  }
  return std::optional<std::string>(path + ".~" + std::to_string(highest + 1) +
                                    "~");
}

std::string BackupInMakingOf(const std::string& backup_path) {
  return backup_path + ".new";
}

DictionaryUpdate::DictionaryUpdate(platform::FileSystem* files,
                                   std::string path,
                                   const platform::RandomAccessFile* input)
    : files_(files), path_(std::move(path)), input_(input) {}

std::optional<UpdateRefusal> DictionaryUpdate::Lock() {
  bool about_lock_file = false;
  platform::Result<std::unique_ptr<platform::UpdateLock>> lock =
      files_->TakeLock(path_, &about_lock_file);
  if (!lock.ok()) {
    // The way to the directory is the dictionary's too.
    return UpdateRefusal{about_lock_file ? UpdateRefusal::About::kLockFile
                                         : UpdateRefusal::About::kPath,
                         lock.error()};
  }
  lock_ = std::move(lock.value());
  platform::Result<std::unique_ptr<platform::RandomAccessFile>> opened =
      files_->OpenForUpdate(path_);
  if (!opened.ok()) {
    if (opened.error().problem != FileProblem::kNotFound) {
      return UpdateRefusal{UpdateRefusal::About::kPath, opened.error()};
    }
    absence_ = opened.error();
    return std::nullopt;
  }
  old_file_ = std::move(opened.value());
  if (input_ != nullptr && files_->SameFile(*old_file_, *input_)) {
    return UpdateRefusal{UpdateRefusal::About::kPath, {FileProblem::kWordFile}};
  }
  return std::nullopt;
}

std::string DictionaryUpdate::ExistingShownPath() const {
  return files_->AbsolutePathNaming(path_, *old_file_);
}

bool DictionaryUpdate::IsSecondName(const std::string& name) const {
  platform::Result<bool> named = files_->NamesFile(name, *old_file_);
  return named.ok() && named.value();
}

std::optional<UpdateRefusal> DictionaryUpdate::CheckBackup(
    const BackupPolicy& backup) {
  const auto refused = [](const platform::FileError& error) {
    return UpdateRefusal{UpdateRefusal::About::kBackup, error};
  };
  platform::Result<std::optional<std::string>> named =
      BackupPathOf(files_, path_, backup);
  if (!named.ok()) {
    return UpdateRefusal{UpdateRefusal::About::kPath, named.error()};
  }
  if (!named.value()) return std::nullopt;
  backup_path_ = named.value();
  if (platform::PathLock::IsRunsOwnName(path_, *backup_path_)) {
    return refused({FileProblem::kRunsOwnName});
  }
  platform::Result<bool> there = files_->ReplaceableAt(*backup_path_);
  if (!there.ok() && !IsSecondName(*backup_path_)) {
    return refused(there.error());
  }
  if (there.ok() && there.value() && input_ != nullptr) {
    platform::Result<bool> input = files_->NamesFile(*backup_path_, *input_);
    if (input.ok() && input.value()) return refused({FileProblem::kWordFile});
  }
  return std::nullopt;
}

std::optional<UpdateRefusal> DictionaryUpdate::Start(
    UpdateStart start, const BackupPolicy& backup) {
  start_ = start;
  if (old_file_) {
    if (auto refusal = CheckBackup(backup)) return refusal;
  }
  lock_->RemoveLeftover();
  platform::Result<std::unique_ptr<platform::RandomAccessFile>> created =
      lock_->CreateBeside(&new_path_);
  if (!created.ok()) {
    return UpdateRefusal{UpdateRefusal::About::kPath, created.error()};
  }
  new_file_ = std::move(created.value());
  // The new file stands beside the path under a longer name: the name that
  // the system resolves for it, less what the new file's name adds.
  const std::string shown = files_->AbsolutePathNaming(new_path_, *new_file_);
  shown_path_ =
      shown.substr(0, shown.size() - (new_path_.size() - path_.size()));
  if (old_file_) {
    if (auto error = files_->KeepModeOf(new_file_.get(), *old_file_)) {
      return UpdateRefusal{UpdateRefusal::About::kPath, *error};
    }
  }
  if (start == UpdateStart::kCopy) {
    if (auto error = new_file_->CopyFrom(*old_file_)) throw WriteFailed(*error);
  } else {
    CreateEmptyDictionary(new_file_.get());
  }
  return std::nullopt;
}

std::string DictionaryUpdate::ShownPath() const { return shown_path_; }

DictionaryRegistration* DictionaryUpdate::Registrations(
    DictionaryOptions options) {
  options.existing = start_ == UpdateStart::kCopy;
  registration_ = DictionaryRegistration::Open(std::move(new_file_), options);
  return registration_.get();
}

DictionaryRemoval* DictionaryUpdate::Removals(DictionaryOptions options) {
  options.existing = start_ == UpdateStart::kCopy;
  removal_ = DictionaryRemoval::Open(std::move(new_file_), options);
  return removal_.get();
}

void DictionaryUpdate::FinishNewFile() {
  if (registration_) {
    registration_->Finish();
  } else if (removal_) {
    removal_->Finish();
  } else if (new_file_) {
    // A dictionary never opened: as it was made.
    if (auto error = new_file_->Sync()) throw WriteFailed(*error);
  }
  // Closed before the rename, as Windows needs.
  registration_.reset();
  removal_.reset();
  new_file_.reset();
  // A signal that came while the blocks were written and synced ends the
  // run here, the old file kept; one that comes later ends it after the
  // closing line.
  platform::ThrowIfInterrupted();
  // Only the file this update wrote reaches the path.
  if (auto error = lock_->CheckNewFile()) throw WriteFailed(*error, new_path_);
}

void DictionaryUpdate::KeepBackup() {
  // The old file is linked only while the path still names it.
  platform::Result<bool> still = files_->NamesFile(path_, *old_file_);
  if (!still.ok()) throw WriteFailed(still.error());
  if (!still.value()) throw WriteFailed({FileProblem::kReplaced});
  // A commit cut short after its backup was made, before its rename.
  if (IsSecondName(*backup_path_)) return;
  // Made under a name of its own, then renamed over the earlier backup:
  // a power cut in between leaves that one, and the name, which a later
  // update removes while it names the file at the path.
  const std::string making = BackupInMakingOf(*backup_path_);
  if (IsSecondName(making)) {
    if (auto error = files_->Remove(making)) throw WriteFailed(*error);
  }
  old_file_.reset();  // Windows renames nothing over an open file
  // What stands there was checked before the update wrote; it is checked
  // again, as anything may have been put there since.
  platform::Result<bool> there = files_->ReplaceableAt(*backup_path_);
  if (!there.ok()) throw WriteFailed(there.error());
  if (auto error = files_->Link(path_, making)) throw WriteFailed(*error);
  if (auto error = files_->Rename(making, *backup_path_)) {
    throw WriteFailed(*error);
  }
}

void DictionaryUpdate::Commit() {
  FinishNewFile();
  if (backup_path_) KeepBackup();
  old_file_.reset();  // Windows renames nothing over an open file
  if (auto error = files_->Rename(new_path_, path_)) throw WriteFailed(*error);
  new_path_.clear();
  if (auto error = files_->SyncDirectoryOf(path_)) throw WriteFailed(*error);
  lock_->Release();
  lock_.reset();
}

void DictionaryUpdate::Rehearse() {
  FinishNewFile();
  backup_path_.reset();  // nothing replaced, nothing kept
  if (auto error = files_->Remove(new_path_)) throw WriteFailed(*error);
  new_path_.clear();
  lock_->Release();
  lock_.reset();
}

void DictionaryUpdate::Abort() {
  registration_.reset();
  removal_.reset();
  new_file_.reset();
  old_file_.reset();
  if (!lock_) return;
  if (!new_path_.empty()) {
    lock_->RemoveNewFile();  // never what took its name
    new_path_.clear();
  }
  lock_->Release();
  lock_.reset();
}

}  // namespace moriven
