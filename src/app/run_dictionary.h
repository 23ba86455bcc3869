// The run's dictionary: its lock and new file, the question before an
// existing file is replaced, and the commit that puts the new file at the
// path.
#ifndef MORIVEN_APP_RUN_DICTIONARY_H_
#define MORIVEN_APP_RUN_DICTIONARY_H_

#include <string>

#include "app/command_line.h"
#include "app/run_state.h"
#include "base/sink.h"
#include "platform/file.h"
#include "platform/keyboard.h"

namespace moriven {

// Makes the dictionary of this run alone, built in a new file beside path that
// holds the empty dictionary, or with options.add a copy of the existing
// file (then *kept is set); path's lock is taken first, without waiting,
// and held. An existing file is replaced only after the user's yes (asked
// on io) and its permission bits go to the new file. The path is opened
// once, never through a symbolic link and only as a regular file; every
// refusal, a lock another run holds, and a file that is word_file itself
// end the run with "### ファイルが作成できません" and the usage line, the
// FatalError naming why. Keys are never read from word_file.
// options.yes answers yes before the question is shown; with
// options.no_clobber an existing file ends the run after the question's
// first line. The files go to *files as soon as they are made, so that the
// exit steps remove the new file of a run that ends on the way.
// An existing file that the run will replace gets its backup name under
// backup (files->backup_path), checked now: a file there that is no
// regular file of the user's own with one name, the run's own names and
// the word file are refused, as the path's own refusals are, the detail
// naming the backup.
void OpenRunDictionary(const std::string& path, const platform::File& word_file,
                       const CommandOptions& options,
                       const BackupPolicy& backup, const RunChannels& io,
                       RunDictionaryFiles* files, bool* kept);

// The absolute path for the closing line of a dictionary at path whose new
// file files holds: the path that names the new file's directory.
std::string ShownPathOf(const std::string& path,
                        const RunDictionaryFiles& files);

// Writes the dictionary's changed blocks, syncs the new file, renames it
// over the path and syncs the directory; a failure ends the run with
// "### ファイルの書きこみに失敗しました" and the old file at the path. An
// ending signal that came before the rename throws Interrupted there, the
// old file kept. With --dry-run the new file is removed instead of renamed.
void CommitDictionary(RunState* state);

// Waits for an answer key and echoes "Yes" or "No" on console. The end of
// the key input answers No.
bool AskYesNo(platform::KeySource* keys, OutputSink* console);

// On a terminal, where TMP lacks its final separator: says where the
// dictionary at path goes and how to put it into the directory tmp.
void WriteTmpNote(const std::string& tmp, const std::string& path,
                  OutputSink* console);

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_DICTIONARY_H_
