#include "app/run_dictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/failure_text.h"
#include "app/run_texts.h"
#include "base/fatal_error.h"
#include "base/file_problem.h"
#include "dictionary/block_file.h"
#include "dictionary/replacement.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kCannotCreateMessage =
    "### ファイルが作成できません"_sj;
constexpr std::string_view kNothingToRemoveFromMessage =
    "### 削除する辞書がありません"_sj;
constexpr std::string_view kExistsText = "はすでに存在します."_sj;
constexpr std::string_view kOverwriteQuestion =
    "上書きしてよろしいですか？(y/n) "_sj;

// The answer keys: "Y", "N" and the half-width katakana bytes that share
// their keys on a Japanese keyboard.
constexpr std::uint8_t kYesKeys[] = {0x59, 0xD7, 0xD0};  // Y ﾗ ﾐ
constexpr std::uint8_t kNoKeys[] = {0x4E, 0xD2, 0xDD};   // N ﾒ ﾝ

std::uint8_t AsciiUpper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

template <std::size_t N>
bool IsOneOf(std::uint8_t key, const std::uint8_t (&keys)[N]) {
  for (std::uint8_t k : keys) {
    if (k == key) return true;
  }
  return false;
}

// No key is ever read from the word file: when it is standard input, the
// question meets the end of the key input at once.
class NoKeys : public platform::KeySource {
 public:
  std::optional<std::uint8_t> WaitKey() override { return std::nullopt; }
};

[[noreturn]] void FailToCreate(const platform::FileError& error,
                               const std::string& path) {
  FailWithUsage(
      kCannotCreateMessage,
      platform::DetailOf(FailureSubject::kDictionaryCreate, error, path));
}

// Asks before the existing dictionary is overwritten; a No ends the run
// with the file left as it was. --yes answers before the question is
// shown; --no-clobber ends the run after its first line.
void ConfirmOverwrite(const std::string& shown_path,
                      const platform::File& word_file,
                      const CommandOptions& options, const RunChannels& io) {
  if (options.yes) return;
  NoKeys no_keys;
  platform::KeySource* keys = word_file.IsStandardInput() ? &no_keys : io.keys;
  keys->Prepare();
  WriteQuotedPath(io.console, shown_path);
  io.console->Write(" ");
  io.console->WriteLine(kExistsText);
  if (options.no_clobber) throw FatalError::Message({}, 1);
  io.console->Write(kLineEnd);
  io.console->Write(kOverwriteQuestion);
  bool yes = false;
  try {
    yes = AskYesNo(keys, io.console);
  } catch (const platform::Interrupted&) {
    // The shell's prompt must not follow "(y/n) " on the same line.
    if (io.console_terminal) io.console->Write(kLineEnd);
    throw;
  }
  if (!yes) {
    throw FatalError::Message({}, 1);  // the file is closed on the way out
  }
  io.console->Write(kLineEnd);
}

[[noreturn]] void FailToBackUp(const platform::FileError& error,
                               const std::string& backup_path) {
  FailWithUsage(
      kCannotCreateMessage,
      platform::DetailOf(FailureSubject::kBackupCreate, error, backup_path));
}

// The name the old dictionary at path will be kept under, when backup
// asks for one; what stands there must be a file the run may replace.
std::optional<std::string> CheckedBackupPath(const std::string& path,
                                             const BackupPolicy& backup,
                                             const platform::File& word_file) {
  platform::SystemFileSystem system;
  platform::Result<std::optional<std::string>> named =
      BackupPathOf(&system, path, backup);
  if (!named.ok()) FailToCreate(named.error(), path);
  if (!named.value()) return std::nullopt;
  const std::string& backup_path = *named.value();
  if (platform::PathLock::IsRunsOwnName(path, backup_path)) {
    FailToBackUp({FileProblem::kRunsOwnName}, backup_path);
  }
  platform::Result<bool> there = system.ReplaceableAt(backup_path);
  if (!there.ok()) FailToBackUp(there.error(), backup_path);
  if (there.value()) {
    platform::Result<platform::File> opened =
        platform::File::OpenRegularForReading(backup_path);
    if (opened.ok() && opened.value().SameFileAs(word_file)) {
      FailToBackUp({FileProblem::kWordFile}, backup_path);
    }
  }
  return backup_path;
}

// TMP=/tmp/work puts the dictionary into /tmp as /tmp/workKOV$$$.DIC: on a
// terminal, a TMP that lacks its final separator (whether or not it names
// a directory) is pointed out once, before anything is written. So are the
// quotes and the blanks at its end that cmd's set keeps in the value.

// The value the user meant: without the quotes and final blanks that the
// shell's set keeps (neither byte is ever the second of a character).
std::string MeantTmp(const std::string& tmp) {
  if (!platform::kSetKeepsQuotesAndBlanks) return tmp;
  std::string meant;
  for (char byte : tmp) {
    if (byte != '"') meant.push_back(byte);
  }
  while (!meant.empty() && meant.back() == ' ') meant.pop_back();
  return meant;
}

}  // namespace

void WriteTmpNote(const std::string& tmp, const std::string& path,
                  OutputSink* console) {
  const std::string meant = MeantTmp(tmp);
  if (tmp.empty() || (meant == tmp && platform::EndsWithSeparator(tmp))) {
    return;
  }
  if (meant == tmp) {
    console->Write("TMP の最後に \""_sj);
    console->Write(platform::kDirectorySeparator);
    console->Write("\" がないので、辞書は "_sj);
    WriteQuotedPath(console, platform::AbsolutePath(path));
    console->WriteLine(" に作られます."_sj);
  } else if (tmp.find('"') != std::string::npos) {
    console->Write("TMP の値に引用符 (\") があるので、辞書の名前は "_sj);
    WriteQuotedPath(console, path);
    console->WriteLine(" になります."_sj);
  } else {
    console->Write("TMP の最後に空白があるので、辞書は "_sj);
    WriteQuotedPath(console, platform::AbsolutePath(path));
    console->WriteLine(" に作られます."_sj);
  }
  if (!meant.empty()) {
    console->Write("ディレクトリ "_sj);
    WriteQuotedPath(console, meant);
    console->Write(" の中に作るには "_sj);
    console->Write(platform::kSetVariable);
    console->Write("TMP=");
    console->WritePath(meant);
    if (!platform::EndsWithSeparator(meant)) {
      console->Write(platform::kDirectorySeparator);
    }
    console->WriteLine(" としてください."_sj);
  }
  console->Write(kLineEnd);
}

void OpenRunDictionary(const std::string& path, const platform::File& word_file,
                       const CommandOptions& options,
                       const BackupPolicy& backup, const RunChannels& io,
                       RunDictionaryFiles* run_files, bool* kept) {
  *kept = false;
  RunDictionaryFiles& files = *run_files;
  bool about_lock_file = false;
  platform::Result<platform::PathLock> lock =
      platform::PathLock::Take(path, &about_lock_file);
  if (!lock.ok()) {
    // The lock file's own failures name it; the way to the directory is
    // the dictionary's too.
    if (about_lock_file) {
      FailWithUsage(kCannotCreateMessage,
                    platform::DetailOf(FailureSubject::kLockFile, lock.error(),
                                       platform::PathLock::LockPathOf(path)));
    }
    FailToCreate(lock.error(), path);
  }
  files.lock = std::move(lock.value());
  platform::File old_file;
  platform::Result<platform::File> existing =
      platform::File::OpenForUpdate(path);
  if (existing.ok()) {
    old_file = std::move(existing.value());
    if (old_file.SameFileAs(word_file)) {
      FailToCreate({FileProblem::kWordFile}, path);
    }
    if (options.add || options.remove) {
      *kept = true;  // registration and removal check it before they write
    } else {
      ConfirmOverwrite(platform::AbsolutePathNaming(path, old_file), word_file,
                       options, io);
    }
  } else if (options.remove &&
             existing.error().problem == FileProblem::kNotFound) {
    // No file is made for a removal; nothing was to be made, so no usage
    // line either.
    throw FatalError::Message(std::string(kNothingToRemoveFromMessage) +
                              std::string(kLineEnd))
        .About(platform::DetailOf(FailureSubject::kDictionaryRead,
                                  existing.error(), path));
  } else if (existing.error().problem != FileProblem::kNotFound ||
             options.remove) {
    // Whatever stands at the path and was refused is never replaced; with
    // nothing there to take forms out of, no file is made for a removal.
    FailToCreate(existing.error(), path);
  }
  if (old_file.is_open()) {
    files.backup_path = CheckedBackupPath(path, backup, word_file);
  }
  files.lock.RemoveLeftover();
  platform::Result<platform::File> created =
      files.lock.CreateBeside(&files.new_path);
  if (!created.ok()) FailToCreate(created.error(), path);
  files.new_file = std::move(created.value());
  if (old_file.is_open()) {
    if (auto error = files.new_file.KeepModeOf(old_file)) {
      FailToCreate(*error, path);
    }
  }
  if (*kept) {
    if (auto error = files.new_file.CopyFrom(old_file)) {
      throw WriteFailed(*error);
    }
  } else {
    CreateEmptyDictionary(&files.new_file);
  }
}

std::string ShownPathOf(const std::string& path,
                        const RunDictionaryFiles& files) {
  // The new file stands beside the path under a longer name: the name that
  // the system resolves for it, less what the new file's name adds.
  const std::string shown =
      platform::AbsolutePathNaming(files.new_path, files.new_file);
  return shown.substr(0, shown.size() - (files.new_path.size() - path.size()));
}

void CommitDictionary(RunState* state) {
  if (!state->dictionary) return;
  state->dictionary->Finish();
  state->dictionary.reset();  // closed before the rename, as Windows needs
  // A signal that came while the blocks were written and synced ends the
  // run here, the old file kept; one that comes later ends it after the
  // closing line.
  platform::ThrowIfInterrupted();
  platform::SystemFileSystem system;
  RunDictionaryFiles& files = state->dictionary_files;
  // Only the file this run wrote reaches the path.
  if (auto error = files.lock.CheckNewFile()) {
    throw WriteFailed(*error, files.new_path);
  }
  if (state->options.dry_run) {
    files.backup_path.reset();  // nothing replaced, nothing kept
    AbandonDictionary(&system, files.new_path);
  } else {
    ReplaceDictionary(&system, files.new_path, state->dictionary_path,
                      files.backup_path);
  }
  files.new_path.clear();
  files.lock.Release();
}

bool AskYesNo(platform::KeySource* keys, OutputSink* console) {
  for (;;) {
    std::optional<std::uint8_t> key = keys->WaitKey();
    bool yes = key && IsOneOf(AsciiUpper(*key), kYesKeys);
    if (yes || !key || IsOneOf(AsciiUpper(*key), kNoKeys)) {
      console->WriteLine(yes ? "Yes" : "No");
      return yes;
    }
  }
}

}  // namespace moriven
