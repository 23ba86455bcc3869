#include "app/run_dictionary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/failure_text.h"
#include "app/run_texts.h"
#include "base/fatal_error.h"
#include "base/file_problem.h"
#include "dictionary/update.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/path_lock.h"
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

// The end of a run whose update could not begin.
[[noreturn]] void Refuse(const UpdateRefusal& refusal, const std::string& path,
                         const std::optional<std::string>& backup_path) {
  switch (refusal.about) {
    case UpdateRefusal::About::kLockFile:
      FailWithUsage(kCannotCreateMessage,
                    platform::DetailOf(FailureSubject::kLockFile, refusal.error,
                                       platform::PathLock::LockPathOf(path)));
    case UpdateRefusal::About::kBackup:
      FailWithUsage(
          kCannotCreateMessage,
          platform::DetailOf(FailureSubject::kBackupCreate, refusal.error,
                             backup_path.value_or("")));
    case UpdateRefusal::About::kPath:
      break;
  }
  FailToCreate(refusal.error, path);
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

std::unique_ptr<DictionaryUpdate> BeginRunUpdate(
    const std::string& path, const platform::File& word_file,
    const CommandOptions& options, const BackupPolicy& backup,
    const RunChannels& io, platform::FileSystem* files) {
  auto update = std::make_unique<DictionaryUpdate>(files, path, &word_file);
  DictionaryUpdate& begun = *update;
  if (auto refusal = begun.Lock()) Refuse(*refusal, path, std::nullopt);
  const bool kept = options.add || options.remove;
  if (!begun.existing() && options.remove) {
    // No file is made for a removal; nothing was to be made, so no usage
    // line either.
    throw FatalError::Message(std::string(kNothingToRemoveFromMessage) +
                              std::string(kLineEnd))
        .About(platform::DetailOf(FailureSubject::kDictionaryRead,
                                  begun.absence(), path));
  }
  // Registration and removal check a kept file before they write.
  if (begun.existing() && !kept) {
    ConfirmOverwrite(begun.ExistingShownPath(), word_file, options, io);
  }
  const UpdateStart start =
      begun.existing() && kept ? UpdateStart::kCopy : UpdateStart::kEmpty;
  if (auto refusal = begun.Start(start, backup)) {
    Refuse(*refusal, path, begun.backup_path());
  }
  return update;
}

void CommitDictionary(const CommandOptions& options, DictionaryUpdate* update) {
  if (update == nullptr) return;
  if (options.dry_run) {
    update->Rehearse();
  } else {
    update->Commit();
  }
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
