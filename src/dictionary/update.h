// DictionaryUpdate: one change of the dictionary at a path, all or
// nothing. A new dictionary is built in a file of its own beside the path
// and put in the old one's place whole.
//
// Begin: Lock takes the path's lock (a second update of the same path is
// refused) and opens the file at the path, when one is there; Start
// checks the backup name, removes what a stopped update left, creates the
// new file beside the path (nameless until it is recorded in the lock,
// where the system can) and gives it the empty dictionary or a copy of the
// old file; Registrations or Removals opens it as a dictionary (a copy's
// structure checked first) for the forms, one kind of change or the other.
//
// Commit writes every changed block back, syncs the new file, closes it,
// checks that its name and the path's still name the files this update
// holds, keeps the old file under the backup name (a second name, made
// under a name of its own and renamed over the backup name, so that a
// backup is there at every instant once one was), renames the new file
// over the path, syncs the directory and releases the lock: the path names
// the old file or the complete new one at every instant, a power cut
// included, and the new one for good once Commit returns.
//
// Every other way out aborts: the new file is removed (never what took
// its name), the lock released and the path keeps the old file; the
// destructor aborts an update that was not committed. Rehearse is the end
// of a run that only shows what it would do (--dry-run): everything a
// commit writes, then the abort.
//
// Every file operation goes through the platform::FileSystem given, the
// system's or the tests' in memory.
#ifndef MORIVEN_DICTIONARY_UPDATE_H_
#define MORIVEN_DICTIONARY_UPDATE_H_

#include <memory>
#include <optional>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/file_system.h"

namespace moriven {

// Which backup name an update gives the file it replaces.
enum class BackupControl {
  kNone,      // none is kept
  kSimple,    // PATH followed by the suffix
  kNumbered,  // PATH.~N~, N one past the highest beside it (from 1)
  kExisting,  // numbered when a numbered backup of PATH is there, else simple
};

struct BackupPolicy {
  BackupControl control = BackupControl::kNone;
  std::string suffix = "~";
};

// The backup name for the file at path under policy, from the names beside
// path; none for kNone. A failure to read the directory is returned.
platform::Result<std::optional<std::string>> BackupPathOf(
    platform::FileSystem* files, const std::string& path,
    const BackupPolicy& policy);

// The name a backup is made under before it is renamed over backup_path.
std::string BackupInMakingOf(const std::string& backup_path);

// What the new dictionary starts from.
enum class UpdateStart {
  kEmpty,  // the empty dictionary, whatever stands at the path
  kCopy,   // a copy of the file at the path, checked before it is changed
};

// Why an update could not begin, for the caller to word.
struct UpdateRefusal {
  enum class About {
    kPath,      // the dictionary's path, or the way to it
    kLockFile,  // the lock file beside it
    kBackup,    // the backup name (backup_path)
  };
  About about = About::kPath;
  platform::FileError error;
};

class DictionaryUpdate {
 public:
  // input is a file the update never writes nor keeps as its backup (the
  // run's word file); it and files must outlive the update.
  DictionaryUpdate(platform::FileSystem* files, std::string path,
                   const platform::RandomAccessFile* input);
  DictionaryUpdate(const DictionaryUpdate&) = delete;
  DictionaryUpdate& operator=(const DictionaryUpdate&) = delete;
  ~DictionaryUpdate() { Abort(); }

  // Takes the path's lock without waiting, then opens the file at the path
  // (File::OpenForUpdate's rules) when one is there. Refused: a lock
  // another update holds, a lock file that is none, whatever stands at the
  // path and may not be written, and the input file.
  std::optional<UpdateRefusal> Lock();
  // After Lock: whether a file was at the path; when none was, the open's
  // error (kNotFound).
  bool existing() const { return old_file_ != nullptr; }
  const platform::FileError& absence() const { return absence_; }
  // The absolute path of the file at the path, for a message about it.
  std::string ExistingShownPath() const;

  // The new file beside the path: the empty dictionary, or with kCopy a
  // copy of the file at the path. For a file that was there, backup names
  // the backup name, which is checked now: a file there that is no
  // regular file of the user's own with one name, the update's own names
  // and the input are refused. A failed copy ends the run (WriteFailed),
  // a failed first write of the empty dictionary with a run-time error.
  std::optional<UpdateRefusal> Start(UpdateStart start,
                                     const BackupPolicy& backup);
  // Whether the new dictionary started as a copy of the file at the path.
  bool copied() const { return start_ == UpdateStart::kCopy; }
  // After Start: the absolute path that names the dictionary, through the
  // system's name of the new file's directory.
  std::string ShownPath() const;
  // The backup name the old file is kept under; none when none is kept.
  const std::optional<std::string>& backup_path() const { return backup_path_; }

  // After Start, once: the new file opened for registrations, or for
  // removals (DictionaryRegistration::Open, DictionaryRemoval::Open), a
  // copy's structure checked first: the update sets options.existing.
  // Both stay the update's.
  DictionaryRegistration* Registrations(DictionaryOptions options);
  DictionaryRemoval* Removals(DictionaryOptions options);

  // See above. A failure ends the run (WriteFailed) with the old file at
  // the path, a failed sync of the directory after which the path may name
  // either; an ending signal that came before the rename throws
  // Interrupted there, the old file kept.
  void Commit();
  // Everything Commit writes, then Abort; a failed removal of the new file
  // ends the run (WriteFailed). No backup is kept.
  void Rehearse();
  // Removes the new file and releases the lock; failures are discarded.
  void Abort();

 private:
  // Writes back, syncs and closes the new file, checked to be still at
  // its name.
  void FinishNewFile();
  // The old file under the backup name, made durable by the directory's
  // sync that follows.
  void KeepBackup();
  std::optional<UpdateRefusal> CheckBackup(const BackupPolicy& backup);
  // True when name is a second name of the file at the path.
  bool IsSecondName(const std::string& name) const;

  platform::FileSystem* files_;
  std::string path_;
  const platform::RandomAccessFile* input_;
  std::unique_ptr<platform::UpdateLock> lock_;
  std::unique_ptr<platform::RandomAccessFile> old_file_;
  platform::FileError absence_;
  UpdateStart start_ = UpdateStart::kEmpty;
  std::optional<std::string> backup_path_;
  // The new file and its name, until renamed over the path or removed.
  std::string new_path_;
  std::unique_ptr<platform::RandomAccessFile> new_file_;
  std::string shown_path_;
  std::unique_ptr<DictionaryRegistration> registration_;
  std::unique_ptr<DictionaryRemoval> removal_;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_UPDATE_H_
