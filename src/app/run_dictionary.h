// The run's dictionary: the update it asks for, the question before an
// existing file is replaced and the words for a refusal.
#ifndef MORIVEN_APP_RUN_DICTIONARY_H_
#define MORIVEN_APP_RUN_DICTIONARY_H_

#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/run_phases.h"
#include "base/sink.h"
#include "dictionary/update.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace moriven {

// Begins the update of the dictionary at path (update.h), made by
// this run alone, in a new file beside path that holds the empty
// dictionary, or with options.add or options.remove a copy of the existing
// file; path's lock is taken first, without waiting, and held. An existing
// file is replaced only after the user's yes (asked on io). The path is
// opened once, never through a symbolic link and only as a regular file;
// every refusal, a lock another run holds, and a file that is word_file
// itself end the run with "### ファイルが作成できません" and the usage
// line, the FatalError naming why. Keys are never read from word_file.
// options.yes answers yes before the question is shown; with
// options.no_clobber an existing file ends the run after the question's
// first line. An update that ends on the way is aborted as it is
// destroyed; the one returned holds the lock and the new file. An existing file
// that the run will replace gets its backup name under backup, checked
// now: a file there that is no regular file of the user's own with one
// name, the run's own names and the word file are refused, as the path's
// own refusals are, the detail naming the backup.
std::unique_ptr<DictionaryUpdate> BeginRunUpdate(
    const std::string& path, const platform::File& word_file,
    const CommandOptions& options, const BackupPolicy& backup,
    const RunChannels& io, platform::FileSystem* files);

// Ends the run's update: commits it, or with --dry-run rehearses it; a
// failure ends the run with "### ファイルの書きこみに失敗しました" and the
// old file at the path. Nothing to do without an update (the listing).
void CommitDictionary(const CommandOptions& options, DictionaryUpdate* update);

// Waits for an answer key and echoes "Yes" or "No" on console. The end of
// the key input answers No.
bool AskYesNo(platform::KeySource* keys, OutputSink* console);

// On a terminal, where TMP lacks its final separator: says where the
// dictionary at path goes and how to put it into the directory tmp.
void WriteTmpNote(const std::string& tmp, const std::string& path,
                  OutputSink* console);

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_DICTIONARY_H_
